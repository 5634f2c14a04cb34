#include "MorseApp/TypeAnywhere/Views/PillView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace kestrune;

namespace {

// Widgets need an application object; the benchmark's main makes none.
void ensureApplication() {
    static int argc = 1;
    static char name[] = "kestrune_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static QApplication application(argc, argv);
    }
}

// A full pill: 200 marks and 60 letters on the last 30 cm of paper, with the paper moved on by
// `shift` cm (what was printed stays where it was printed).
PillModel busyPill(double shift) {
    PillModel model;
    model.feed = 40 + shift;
    for (int i = 0; i < 200; ++i) {
        const double start = 10 + i * 0.15;
        model.marks.push_back({start, start + (i % 3 == 0 ? 0.12 : 0.04)});
    }
    const QString letters = QStringLiteral("ETAOINSHRDLUCMFWYPGBVKJXQZ");
    for (int i = 0; i < 60; ++i) {
        model.glyphs.push_back({QString(letters[i % letters.size()]), 10 + i * 0.5});
    }
    model.current = QStringLiteral(".-.");
    return model;
}

// One redraw as keying makes it: the paper moved on by a step, the letters already printed
// kept; then the pill painted at 2x.
void BM_PillRedraw(benchmark::State& state) {
    ensureApplication();
    PillView view(busyPill(0));
    QImage image(600, 80, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    const PillModel models[2] = {busyPill(0), busyPill(0.01)};
    int next = 1;
    for (auto _ : state) {
        view.setModel(models[next]);
        next = 1 - next;
        image.fill(Qt::transparent);
        QPainter painter(&image);
        view.paint(painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PillRedraw)->Unit(benchmark::kMicrosecond);

} // namespace
