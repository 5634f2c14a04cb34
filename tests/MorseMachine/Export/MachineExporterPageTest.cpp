#include "MorseCore/Encoder.h"
#include "MorseMachine/Export/FramePicture.h"
#include "MorseMachine/Export/MachineExporter.h"
#include "MorseMachine/Export/MachineStill.h"
#include "MorseMachine/Export/VideoScript.h"
#include "MorseMachine/Finish.h"
#include "MorseMachine/MachinePageFixture.h"
#include "Support/EventLoopWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>

using namespace kestrune;

// The exporter on the real page in a web view that is never shown: under Xvfb with software GL.

namespace {

using test::waitFor;

// The exporter's limits for these tests, which are about what the page draws, not how soon: on
// a machine busy with other work the page loads and draws slower than the product's limits
// (MachineExporter::standardReadyTimeout, standardFrameTimeout) allow, and only a failing run
// waits these out.
constexpr double pageSeconds = 90;
// An answer comes within a load and a call of the page, each under its limit.
constexpr double answerSeconds = 2 * pageSeconds + 20;

template <typename T>
std::optional<std::expected<T, ExportProblem>>
await(const std::function<void(std::function<void(std::expected<T, ExportProblem>)>)>& start,
      double seconds = answerSeconds) {
    std::optional<std::expected<T, ExportProblem>> result;
    start([&result](std::expected<T, ExportProblem> value) { result = std::move(value); });
    waitFor([&] { return result.has_value(); }, seconds);
    return result;
}

// Processor time of the calling thread.
double mainThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

SessionTape tapeOf(const QString& text) {
    const MorseTimeline timeline = Encoder::timeline(text, MorseTiming(20));
    return SessionTape(timeline, {});
}

// Copies the page folder, leaving out the files whose relative path is in `without`.
bool copyPage(const QString& from, const QString& to, const QStringList& without) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString rel = QDir(from).relativeFilePath(file);
        if (without.contains(rel)) {
            continue;
        }
        QDir().mkpath(QFileInfo(to + u'/' + rel).path());
        if (!QFile::copy(file, to + u'/' + rel)) {
            return false;
        }
    }
    return true;
}

struct ExporterPage : test::MachinePageFixture {
    std::optional<std::expected<QImage, ExportProblem>> frame(MachineExporter& exporter, double t) {
        return await<QImage>([&](auto done) { exporter.frame(t, std::move(done)); });
    }
};

} // namespace

TEST_F(ExporterPage, PaintsEachFinishOnATransparentBackgroundAtAnySize) {
    MachineExporter exporter(web, pageSeconds, pageSeconds);
    const SessionTape tape = tapeOf("CQ DE K");
    const auto paper = tape.paper();
    const auto commands = MachineStill::commands(paper, Framing::tape);
    for (const Finish& finish : Finish::all()) {
        for (const QSize size : {QSize(360, 240), QSize(1500, 1000)}) {
            const auto still = await<QImage>([&](auto done) {
                exporter.still(commands, finish.id, size.width(), size.height(), std::nullopt,
                               MachineStill::cut(tape, paper, 12.5), std::move(done));
            });
            ASSERT_TRUE(still) << "no answer for " << finish.id.toStdString() << " within "
                               << answerSeconds << " s";
            ASSERT_TRUE(*still) << finish.id.toStdString() << " was not drawn";
            const QImage image = (*still)->convertToFormat(QImage::Format_ARGB32);
            EXPECT_EQ(image.size(), size);
            // The tape framing leaves the top left corner to the background.
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the background is transparent";
            const double share = FramePicture::opaqueShare(image);
            EXPECT_GE(share, MachineExporter::minOpaqueShare) << finish.id.toStdString();
            EXPECT_LT(share, 0.9);
            EXPECT_FALSE(exporter.hasPage()) << "a still drops its page";
        }
    }
}

TEST_F(ExporterPage, GivesIdenticalFramesForEqualTimes) {
    MachineExporter exporter(web, pageSeconds, pageSeconds);
    const VideoScript script(tapeOf("PARIS"), "alpine");
    const int first = 20;
    const int count = 36; // the lever, the paper and the lamp all move in these
    std::vector<QImage> pass[2];
    for (auto& frames : pass) {
        const auto loaded = await<void>(
            [&](auto done) { exporter.load(script, VideoFormat::square, std::move(done)); });
        ASSERT_TRUE(loaded) << "no answer to the load within " << answerSeconds << " s";
        ASSERT_TRUE(*loaded) << "the page did not load";
        for (int i = first; i < first + count; ++i) {
            const auto picture = frame(exporter, double(i) / VideoScript::fps);
            ASSERT_TRUE(picture) << "no answer for frame " << i;
            ASSERT_TRUE(*picture) << "frame " << i << " was not drawn";
            ASSERT_EQ((*picture)->size(), QSize(1080, 720));
            frames.push_back(**picture);
        }
        exporter.close();
    }
    int moving = 0;
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(pass[0][i] == pass[1][i]) << "frame " << first + i;
        moving += i > 0 && pass[0][i] != pass[0][i - 1] ? 1 : 0;
    }
    EXPECT_GT(moving, count / 2) << "the machine moves between frames";

    // Out of order, after a still in between, and drawn whole on a fresh page: the same.
    const auto loaded = await<void>(
        [&](auto done) { exporter.load(script, VideoFormat::square, std::move(done)); });
    ASSERT_TRUE(loaded) << "no answer to the load within " << answerSeconds << " s";
    ASSERT_TRUE(*loaded) << "the page did not load";
    for (const int i : {first + 30, first + 4, first + 4, first + 31}) {
        const auto picture = frame(exporter, double(i) / VideoScript::fps);
        ASSERT_TRUE(picture) << "no answer for frame " << i;
        ASSERT_TRUE(*picture) << "frame " << i << " was not drawn";
        EXPECT_TRUE(**picture == pass[0][i - first]) << "frame " << i;
    }
}

TEST_F(ExporterPage, ReportsAPageWithoutItsDrawingLibraryInsteadOfHanging) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(copyPage(web, dir.path(), {QStringLiteral("vendor/three.module.js")}));
    MachineExporter exporter(dir.path(), 4, 4);
    QElapsedTimer timer;
    timer.start();
    const auto loaded = await<void>(
        [&](auto done) {
            exporter.load(VideoScript(tapeOf("E"), "silver"), VideoFormat::square, std::move(done));
        },
        30);
    ASSERT_TRUE(loaded) << "no answer";
    ASSERT_FALSE(*loaded);
    EXPECT_EQ(loaded->error(), ExportProblem::cannotRender());
    // The subject: the exporter's own limit (4 s here) ends the wait, with room for a busy
    // machine's late timer; a page left hanging would take the await's 30 s.
    EXPECT_LT(timer.elapsed(), 20000);
    const auto picture = frame(exporter, 0);
    ASSERT_TRUE(picture);
    EXPECT_FALSE(*picture);
    const auto still = await<QImage>(
        [&](auto done) {
            exporter.still({}, "silver", 100, 100, std::nullopt, std::nullopt, std::move(done));
        },
        30);
    ASSERT_TRUE(still);
    EXPECT_FALSE(*still);
}

TEST_F(ExporterPage, KeepsTheMainThreadFreeWhileItExports) {
    MachineExporter exporter(web, pageSeconds, pageSeconds);
    const VideoScript script(tapeOf("TEST"), "black");
    const auto loaded = await<void>(
        [&](auto done) { exporter.load(script, VideoFormat::vertical, std::move(done)); });
    ASSERT_TRUE(loaded) << "no answer to the load within " << answerSeconds << " s";
    ASSERT_TRUE(*loaded) << "the page did not load";

    // A timer every 10 ms on the main thread; the export goes on between its ticks. How late a
    // tick comes depends on the machine's load too, so the rule is read off the main thread's
    // own work: the processor time it spent between two ticks, past the 10 ms, is lateness this
    // program caused. The wall clock's lateness is printed beside it.
    QElapsedTimer clock;
    clock.start();
    int done = 0;
    qint64 last = clock.elapsed();
    double lastBusy = mainThreadSeconds();
    qint64 worst = 0;
    double worstBusy = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const double busy = mainThreadSeconds();
        worst = std::max(worst, now - last - 10);
        worstBusy = std::max(worstBusy, (busy - lastBusy) * 1000 - 10);
        last = now;
        lastBusy = busy;
    });
    tick.start(10);
    const int frames = 45;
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
    // Each frame has the exporter's limit; a busy machine draws them slower than alone.
    ASSERT_TRUE(waitFor([&] { return done == frames || failed; }, 300))
        << done << " of " << frames << " frames in 300 s";
    tick.stop();
    EXPECT_FALSE(failed);
    std::printf("[ figure ] %d vertical frames in %lld ms; the main thread's timer was at worst "
                "%lld ms late, %.1f ms of it the main thread's own work\n",
                frames, static_cast<long long>(clock.elapsed()), static_cast<long long>(worst),
                worstBusy);
    EXPECT_LE(worstBusy, 50);
}
