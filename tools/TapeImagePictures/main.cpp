// Draws one tape in every look of a tape image, the machine's still taken from the off-screen
// page as a share takes it, and writes each as <folder>/tape-image-<look>.png.
// Usage: kestrune-tape-image-pictures <folder> (on an X server; see README).

#include "MorseApp/Share/ShareFonts.h"
#include "MorseApp/Share/TapeImage.h"
#include "MorseCore/Course.h"
#include "MorseCore/Encoder.h"
#include "MorseMachine/Export/MachineExporter.h"
#include "MorseMachine/Views/MachineSchemeHandler.h"
#include "../../tests/Support/EventLoopWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>

using namespace kestrune;

namespace {

using test::waitFor;

SessionTape tape(const QString& text) {
    const MorseTimeline timeline = Encoder::timeline(text, MorseTiming(20));
    std::vector<QString> labels;
    for (const TimedGlyph& glyph : timeline.glyphs) {
        labels.push_back(glyph.glyph ? Course::label(*glyph.glyph) : QString());
    }
    return SessionTape(timeline, labels);
}

} // namespace

int main(int argc, char** argv) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--ignore-gpu-blocklist")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --ignore-gpu-blocklist").trimmed());
    }
    // As root Chromium's sandbox cannot start; only this developer tool waives it.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    MachineSchemeHandler::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: kestrune-tape-image-pictures <folder>\n", stderr);
        return 2;
    }
    ShareFonts::load();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const SessionTape sample = tape(QStringLiteral("CQ CQ DE KESTRUNE K"));
    MachineExporter exporter(QStringLiteral(KESTRUNE_WEB_DIR));
    int failures = 0;
    for (TapeImageLook look : allTapeImageLooks) {
        const auto layout = TapeImage::layout(sample, look);
        std::optional<QImage> still;
        if (const auto request = TapeImage::still(*layout, sample)) {
            bool answered = false;
            // The page's own framing: the page does not read the looks' camera terms as they
            // are meant yet (their distance of 48 becomes a factor, and the still comes back
            // empty), so the pictures leave them out until it does.
            exporter.still(request->commands, QStringLiteral("silver"), request->width,
                           request->height, std::nullopt, request->paperCm,
                           [&](std::expected<QImage, ExportProblem> image) {
                               answered = true;
                               if (image) {
                                   still = *image;
                               }
                           });
            if (!waitFor([&] { return answered; }, 120) || !still) {
                std::printf("%s: the machine's still could not be drawn\n", rawValue(look).data());
                ++failures;
                continue;
            }
        }
        const auto bytes = TapeImage::png(layout, still);
        QFile file(folder + QStringLiteral("/tape-image-") + QString::fromLatin1(rawValue(look)) +
                   QStringLiteral(".png"));
        if (!bytes || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(*bytes) != bytes->size()) {
            std::printf("%s: the picture could not be written\n", rawValue(look).data());
            ++failures;
            continue;
        }
        std::printf("%s: %s\n", rawValue(look).data(), qPrintable(file.fileName()));
    }
    exporter.close();
    return failures == 0 ? 0 : 1;
}
