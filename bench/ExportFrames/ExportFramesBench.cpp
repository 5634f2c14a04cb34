// Frames per second of the off-screen exporter on the real page: every frame of the video of a
// 30 s tape, in order, as the video export asks for them. Two transports side by side: the
// exporter's own (the rectangles that changed, as RGB) and the page's JPEG data URL of each
// whole frame, decoded off the main thread.
//
// Run under an X server (xvfb-run -a -s "-screen 0 1920x1200x24" on a machine without one):
//   build/default/bench/ExportFrames/kestrune_export_bench [vertical|square] [frames]
// Other work on the machine slows it: the load average is printed with the figures.

#include "MorseCore/Encoder.h"
#include "MorseMachine/Export/FramePicture.h"
#include "MorseMachine/Export/MachineExporter.h"
#include "MorseMachine/Export/OffscreenMachinePage.h"
#include "MorseMachine/Export/VideoScript.h"
#include "MorseMachine/Views/MachineWebEngine.h"
#include "../../tests/Support/EventLoopWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace kestrune;

namespace {

using test::waitFor;

QString load() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed()
                                          : QStringLiteral("unknown");
}

// A sending of about 35 s at 20 wpm, which the script cuts to its first 30 s.
SessionTape longTape() {
    QString text;
    while (text.size() < 160) {
        text += QStringLiteral("CQ CQ DE KESTRUNE PARIS ");
    }
    return SessionTape(Encoder::timeline(text, MorseTiming(20)), {});
}

void report(const char* name, int frames, qint64 ms) {
    std::printf("%-28s %4d frames in %6.1f s: %5.1f frames/s, %5.1f ms a frame; 900 frames in "
                "%5.1f s\n",
                name, frames, ms / 1000.0, frames * 1000.0 / ms, double(ms) / frames,
                900.0 * ms / frames / 1000.0);
    std::fflush(stdout);
}

// The exporter as the video export drives it: one frame after another.
bool exporterFrames(const VideoScript& script, VideoFormat format, int frames) {
    MachineExporter exporter(QStringLiteral(KESTRUNE_WEB_DIR));
    std::optional<std::expected<void, ExportProblem>> loaded;
    exporter.load(script, format, [&](auto result) { loaded = result; });
    if (!waitFor([&] { return loaded.has_value(); }, 60) || !*loaded) {
        std::puts("the exporter could not load the page");
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    int done = 0;
    bool failed = false;
    std::function<void()> next = [&] {
        exporter.frame(double(done) / VideoScript::fps,
                       [&](std::expected<QImage, ExportProblem> picture) {
                           failed = failed || !picture;
                           if (++done < frames && !failed) {
                               next();
                           }
                       });
    };
    next();
    waitFor([&] { return done == frames || failed; }, 3600);
    if (failed) {
        std::puts("a frame failed");
        return false;
    }
    report("rectangles as RGB (kept)", frames, timer.elapsed());
    return true;
}

// Whole JPEG data URLs, decoded on a thread of their own while the page draws the next one.
bool jpegFrames(const VideoScript& script, VideoFormat format, int frames) {
    const PixelSize size = machineSize(format);
    bool ready = false;
    bool broken = false;
    ExportPage::Events events;
    events.message = [&](const QVariant& body) {
        const QString type = body.toMap().value(QStringLiteral("type")).toString();
        ready = ready || type == u"ready";
        broken = broken || type == u"webglError";
    };
    events.failed = [&] { broken = true; };
    OffscreenMachinePage page(QStringLiteral(KESTRUNE_WEB_DIR), QSize(size.width, size.height),
                              std::move(events));
    page.load(MachineExporter::exportUrl());
    if (!waitFor([&] { return ready || broken; }, 60) || broken) {
        std::puts("the page did not load");
        return false;
    }
    bool loaded = false;
    const QVariantMap arguments{
        {QStringLiteral("steps"), QString::fromStdString(VideoScript::json(script.steps).value())},
        {QStringLiteral("finish"), script.finish},
        {QStringLiteral("width"), size.width},
        {QStringLiteral("height"), size.height}};
    page.evaluate(QString::fromLatin1(MachineExporter::loadBody), arguments,
                  [&](auto) { loaded = true; });
    waitFor([&] { return loaded; }, 60);

    QThreadPool decoder;
    decoder.setMaxThreadCount(1);
    QElapsedTimer timer;
    timer.start();
    int done = 0;
    bool failed = false;
    std::function<void()> next = [&] {
        page.evaluate(QStringLiteral("return window.exporter.frame(t);"),
                      {{QStringLiteral("t"), double(done) / VideoScript::fps}},
                      [&](std::expected<QVariant, ScriptError> answer) {
                          if (!answer) {
                              failed = true;
                              return;
                          }
                          decoder.start([&failed, text = answer->toString()] {
                              if (!FramePicture::decodeDataUrl(text, "jpeg")) {
                                  failed = true;
                              }
                          });
                          if (++done < frames && !failed) {
                              next();
                          }
                      });
    };
    next();
    waitFor([&] { return done == frames || failed; }, 3600);
    decoder.waitForDone();
    if (failed) {
        std::puts("a frame failed");
        return false;
    }
    report("whole JPEG data URLs", frames, timer.elapsed());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // As root Chromium's sandbox cannot start, which only a developer's bench run may waive.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    MachineWebEngine::prepare();
    QApplication app(argc, argv);

    const VideoFormat format = argc > 1
                                   ? videoFormatFromRaw(argv[1]).value_or(VideoFormat::vertical)
                                   : VideoFormat::vertical;
    const VideoScript script(longTape(), QStringLiteral("silver"));
    const int frames = argc > 2 ? std::min(std::max(1, std::atoi(argv[2])), script.frameCount())
                                : script.frameCount();
    const PixelSize size = machineSize(format);
    std::printf("%s video: %d frames of the machine at %d x %d (the script lasts %.2f s, %d "
                "frames); load average %s\n",
                std::string(rawValue(format)).c_str(), frames, size.width, size.height,
                script.duration(), script.frameCount(), qPrintable(load()));
    const bool ok = exporterFrames(script, format, frames) && jpegFrames(script, format, frames);
    std::printf("load average afterwards %s\n", qPrintable(load()));
    return ok ? 0 : 1;
}
