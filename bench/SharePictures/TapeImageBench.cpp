#include "MorseApp/Share/TapeImage.h"
#include "MorseCore/Course.h"
#include "MorseCore/Encoder.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace kestrune;

// A 200-letter message in words of five, as the machine prints it at 20 wpm.
SessionTape message(int letters) {
    const QString alphabet = QStringLiteral("THEQUICKBROWNFXJMPSVLAZYDG0123456789");
    QString text;
    for (int i = 0; i < letters; ++i) {
        if (i > 0 && i % 5 == 0) {
            text += u' ';
        }
        text += alphabet[(i * 7) % alphabet.size()];
    }
    const MorseTimeline timeline = Encoder::timeline(text, MorseTiming(20));
    std::vector<QString> labels;
    for (const TimedGlyph& glyph : timeline.glyphs) {
        labels.push_back(glyph.glyph ? Course::label(*glyph.glyph) : QString());
    }
    return SessionTape(timeline, labels);
}

// What a share without a machine still does after the tape: lay out, draw, encode. Time is the
// wall clock; CPU is the whole process's, every thread that drew or compressed a band.
void BM_TapeImage200Letters(benchmark::State& state) {
    const SessionTape tape = message(200);
    QSize size;
    qint64 bytes = 0;
    for (auto _ : state) {
        auto png = TapeImage::png(TapeImage::layout(tape, TapeImageLook::machine), std::nullopt);
        benchmark::DoNotOptimize(png);
        bytes = png ? png->size() : 0;
    }
    const auto drawn =
        TapeImage::drawn(TapeImage::layout(tape, TapeImageLook::machine), std::nullopt);
    size = drawn->pixelSize;
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
    state.counters["pngBytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TapeImage200Letters)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same with the machine's still drawn above the paper.
void BM_TapeImage200LettersWithMachine(benchmark::State& state) {
    const SessionTape tape = message(200);
    const auto layout = TapeImage::layout(tape, TapeImageLook::machine);
    const auto request = TapeImage::still(*layout, tape);
    QImage still(request->width, request->height, QImage::Format_ARGB32_Premultiplied);
    still.fill(QColor(60, 70, 80, 200));
    for (auto _ : state) {
        auto png = TapeImage::png(TapeImage::layout(tape, TapeImageLook::machine), still);
        benchmark::DoNotOptimize(png);
    }
    state.counters["width"] = layout->pixelSize.width();
    state.counters["height"] = layout->pixelSize.height();
}
BENCHMARK(BM_TapeImage200LettersWithMachine)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
