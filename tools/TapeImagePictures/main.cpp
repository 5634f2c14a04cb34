// Draws one tape in every look of a tape image through the road a share takes, the machine's
// still and its camera asked of the off-screen page, and writes each as
// <folder>/tape-image-<look>.png.
// Usage: kestrune-tape-image-pictures <folder> [text] (on an X server; see README).

#include "MorseApp/Share/ShareFonts.h"
#include "MorseApp/Share/TapeImage.h"
#include "MorseCore/Course.h"
#include "MorseCore/Encoder.h"
#include "MorseMachine/Export/MachineExporter.h"
#include "MorseMachine/Views/MachineWebEngine.h"
#include "../../tests/Support/EventLoopWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>

using namespace kestrune;

namespace {

using test::waitFor;

// The exporter, noting whether a still came back: without one a share draws the paper alone.
class NotedPortrait final : public MachinePortraying {
public:
    explicit NotedPortrait(MachinePortraying& painter)
        : painter_(painter) {}

    void still(std::vector<MachineCommand> commands, QString finish, int width, int height,
               std::optional<StillCamera> camera, std::optional<double> paperCm,
               Painted done) override {
        painter_.still(std::move(commands), std::move(finish), width, height, camera, paperCm,
                       [this, done](std::expected<QImage, ExportProblem> image) {
                           failed = failed || !image;
                           done(std::move(image));
                       });
    }

    bool failed = false;

private:
    MachinePortraying& painter_;
};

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
    // As root Chromium's sandbox cannot start; only this developer tool waives it.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    MachineWebEngine::prepare();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: kestrune-tape-image-pictures <folder> [text]\n", stderr);
        return 2;
    }
    ShareFonts::load();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const SessionTape sample =
        tape(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("CQ CQ DE KESTRUNE K"));
    MachineExporter exporter(QStringLiteral(KESTRUNE_WEB_DIR));
    QObject context;
    int failures = 0;
    for (TapeImageLook look : allTapeImageLooks) {
        NotedPortrait portrait(exporter);
        const QString file = folder + QStringLiteral("/tape-image-") +
                             QString::fromLatin1(rawValue(look)) + QStringLiteral(".png");
        std::optional<std::expected<QByteArray, TapeImage::Problem>> made;
        TapeImage::make(
            sample, QStringLiteral("silver"), &portrait, file, [] { return false; },
            [&made](std::expected<QByteArray, TapeImage::Problem> bytes) {
                made = std::move(bytes);
            },
            &context, look);
        if (!waitFor([&] { return made.has_value(); }, 180) || !*made) {
            std::printf("%s: the picture could not be made\n", rawValue(look).data());
            ++failures;
            continue;
        }
        if (portrait.failed) {
            std::printf("%s: the machine's still could not be drawn\n", rawValue(look).data());
            ++failures;
            continue;
        }
        std::printf("%s: %s\n", rawValue(look).data(), qPrintable(file));
    }
    exporter.close();
    return failures == 0 ? 0 : 1;
}
