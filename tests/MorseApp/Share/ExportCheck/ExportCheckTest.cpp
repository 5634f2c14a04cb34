/*
 * Checks the export self-test in three layers: the wording and limits of its verdict, the pixel
 * sampling beneath it, and a whole run. The run uses a fake video maker and a fake portrait whose
 * clock moves by hand, so retries after a time limit are tested without waiting. A final test has
 * ffmpeg make real files and reads them back. The shared passing values serve as the baseline that
 * the verdict cases alter and as the reading the whole run receives.
 */
#include "MorseApp/Share/ExportCheck/ExportCheck.h"
#include "MorseApp/Share/ExportCheck/VideoReading.h"
#include "MorseApp/Share/VideoMaking.h"
#include "MorseMachine/Export/MachinePortraying.h"
#include "Support/ChildProcess.h"
#include "Support/EventLoopWait.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace kestrune {
namespace {

using ExportCheck::Reading;
using ExportCheck::Rgb;
using ExportCheck::Still;
using ExportCheck::StillFailure;
using ExportCheck::StillReading;

// A reading that the verdict accepts, so that each case can spoil one thing. The 123.9 ms is
// printed as 123, which shows that the fraction is dropped and not rounded.
Reading passing() {
    return Reading{
        .frames = 45,
        .expectedFrames = 45,
        .msPerFrame = 123.9,
        .corner = {245, 245, 247},
        .machine = {40, 40, 40},
        .audio = QStringLiteral("E E"),
    };
}

// A still of the expected size with 400 dark samples, the lowest count that passes: the case with
// 399 fails.
Still drawn() {
    return StillReading{QSize(2000, 1500), QSize(2000, 1500), 400};
}

TEST(ExportCheck, TheVerdictNamesTheFirstTestThatFails) {
    // An empty line means the verdict must be OK whatever its wording. Any other line must match
    // exactly, and its beginning also tells whether the verdict should be OK.
    struct Case {
        const char* what;
        std::function<void(Reading&, Still&)> change;
        QString line;
    };
    const std::vector<Case> cases{
        {"all well", [](Reading&, Still&) {},
         QStringLiteral("EXPORT OK 45 frames, 123 ms a frame, audio reads E E, tape image 2000 x "
                        "1500 px with the machine")},
        {"frames", [](Reading& r, Still&) { r.frames = 44; },
         QStringLiteral("EXPORT FAILED: 44 frames, not 45")},
        {"corner within 6",
         [](Reading& r, Still&) {
             // Red is 245 - 239 = 6 away from the studio colour, which is still accepted. The next
             // case is 7 away and fails, so the pair fixes the limit.
             r.corner = {239, 245, 247};
         },
         {}},
        {"corner off by 7",
         [](Reading& r, Still&) {
             r.corner = {238, 245, 247};
         },
         QStringLiteral(
             "EXPORT FAILED: the corner is rgb(238, 245, 247), not the studio's #f5f5f7")},
        {"machine 21 away",
         [](Reading& r, Still&) {
             // Red differs by 245 - 224 = 21 while green and blue equal the studio, so a
             // difference in one channel is enough to count as a machine. At 225 the difference is
             // 20 and the machine is reported missing.
             r.machine = {224, 245, 247};
         },
         {}},
        {"machine 20 away",
         [](Reading& r, Still&) {
             r.machine = {225, 245, 247};
         },
         QStringLiteral("EXPORT FAILED: no machine in the frame (rgb(225, 245, 247) where it "
                        "stands is the studio)")},
        {"audio with spaces", [](Reading& r, Still&) { r.audio = QStringLiteral("E  E"); }, {}},
        {"audio run together", [](Reading& r, Still&) { r.audio = QStringLiteral("EE"); }, {}},
        {"audio wrong", [](Reading& r, Still&) { r.audio = QStringLiteral("E I"); },
         QStringLiteral("EXPORT FAILED: the audio reads \"E I\", not E E")},
        {"a still the page could not draw",
         [](Reading&, Still& s) {
             // The failure holds the problem, the number of tries and the seconds the last one
             // took. Seconds are printed with one decimal, so 0.04 becomes 0.0.
             s = std::unexpected(StillFailure{ExportProblem::cannotRender(), 1, 0.04});
         },
         QStringLiteral("EXPORT FAILED: the machine page could not draw the tape image's machine "
                        "offscreen (after 0.0 s)")},
        {"a still cut short twice",
         [](Reading&, Still& s) {
             // With more than one try the message gives the count and the time of the last, here
             // 10.46 s printed as 10.5.
             s = std::unexpected(StillFailure{ExportProblem::cannotRender(), 2, 10.46});
         },
         QStringLiteral("EXPORT FAILED: the machine page could not draw the tape image's machine "
                        "offscreen (2 tries, the last after 10.5 s)")},
        {"a still that failed otherwise",
         [](Reading&, Still& s) {
             s = std::unexpected(
                 StillFailure{ExportProblem::cannotWrite(QStringLiteral("bad number")), 1, 0});
         },
         QStringLiteral("EXPORT FAILED: the tape image's machine was not drawn: the file could "
                        "not be written (bad number) (after 0.0 s)")},
        {"a still that fails after a wrong video",
         [](Reading& r, Still& s) {
             // Both the video and the still are wrong here. The line must speak of the frames,
             // because the video is judged before the still.
             r.frames = 44;
             s = std::unexpected(StillFailure{ExportProblem::cannotRender(), 1, 0});
         },
         QStringLiteral("EXPORT FAILED: 44 frames, not 45")},
        {"still size", [](Reading&, Still& s) { s->size = QSize(1000, 750); },
         QStringLiteral("EXPORT FAILED: the tape image is 1000 x 750 px, not the machine look's "
                        "2000 x 1500")},
        {"399 dark", [](Reading&, Still& s) { s->dark = 399; },
         QStringLiteral("EXPORT FAILED: no machine in the tape image (399 dark samples where it "
                        "stands)")},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh values, so a change made by one cannot leak into the next.
        Reading reading = passing();
        Still still = drawn();
        c.change(reading, still);
        const ExportCheck::Verdict verdict = ExportCheck::verdict(reading, still);
        if (c.line.isEmpty()) {
            EXPECT_TRUE(verdict.ok) << c.what << ": " << verdict.line.toStdString();
        } else {
            EXPECT_EQ(verdict.line, c.line) << c.what;
            EXPECT_EQ(verdict.ok, c.line.startsWith(QStringLiteral("EXPORT OK"))) << c.what;
        }
    }
}

TEST(ExportCheck, ProblemsAreDescribed) {
    EXPECT_EQ(ExportCheck::describe(ExportProblem::cannotRender()),
              QStringLiteral("the machine page could not draw the frames offscreen"));
    EXPECT_EQ(ExportCheck::describe(ExportProblem::cancelled()), QStringLiteral("cancelled"));
    EXPECT_EQ(ExportCheck::describe(ExportProblem::nothingToShare()),
              QStringLiteral("the tape was empty"));
    EXPECT_EQ(ExportCheck::describe(ExportProblem::cannotWrite(QStringLiteral("disk full"))),
              QStringLiteral("the file could not be written (disk full)"));
}

TEST(ExportCheck, SamplesFindTheCornerAndTheDarkestPixelOfTheMachine) {
    QImage picture(100, 80, QImage::Format_RGB32);
    picture.fill(QColor(245, 245, 247));
    // The three odd pixels tell the sampling apart. The one at column 40 is hit and gives the
    // result; the black one at 41 is darker but falls between samples, and the one at (90, 70)
    // lies beyond the 60 by 40 area.
    picture.setPixelColor(40, 20, QColor(10, 20, 30)); // on the sampling grid
    picture.setPixelColor(41, 20, QColor(0, 0, 0));    // between its columns
    picture.setPixelColor(90, 70, QColor(1, 1, 1));    // outside the area
    const auto [corner, machine] = ExportCheck::samples(picture, QRectF(0, 0, 60, 40));
    EXPECT_EQ(corner, (Rgb{245, 245, 247}));
    EXPECT_EQ(machine, (Rgb{10, 20, 30}));
    // An area outside the picture yields no samples, so the machine colour falls back to the
    // corner's. The verdict then sees no difference and reports that there is no machine.
    EXPECT_EQ(ExportCheck::samples(picture, QRectF(200, 200, 10, 10)).second, corner);

    QImage dark(64, 64, QImage::Format_RGB32);
    dark.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so the painting is finished before
    // the image is sampled.
    QPainter(&dark).fillRect(QRect(0, 0, 32, 64), Qt::black);
    // At scale 2 the rectangle (0, 0, 16, 32) covers the black half: 8 × 16 samples.
    EXPECT_EQ(ExportCheck::darkSamples(dark, QRectF(0, 0, 16, 32), 2), 8 * 16);
    // Scaled by 2 this rectangle starts at column 32, where the white half begins, so nothing dark
    // is counted. The black half gives 8 × 16 because samples lie 4 pixels apart: 32 / 4 across
    // and 64 / 4 down.
    EXPECT_EQ(ExportCheck::darkSamples(dark, QRectF(16, 0, 16, 32), 2), 0);
}

// Checks the request that the run makes, a square video of a tape that is not empty at a pitch of
// 600, and leaves the outcome to the test's answer function.
struct FakeVideo final : VideoMaking {
    std::function<void(const QString& to, Done done)> answer;
    void make(const SessionTape& tape, VideoFormat format, const QString&,
              const SoundSettings& sound, const QString& to, Progress, Done done) override {
        EXPECT_EQ(format, VideoFormat::square);
        EXPECT_EQ(sound.pitch(), 600);
        EXPECT_FALSE(tape.isEmpty());
        answer(to, std::move(done));
    }
    void cancel() override {}
};

// Fails its first `failures` stills, each after `seconds` on the clock, then draws.
struct FakePortrait final : MachinePortraying {
    int failures = 0;
    double seconds = 0;
    // The run reads this value as its clock, so a still appears to take time when the fake moves
    // it. The starting value is arbitrary, since durations are differences.
    double now = 100;
    int stills = 0;
    void still(std::vector<MachineCommand>, QString finish, int width, int height,
               std::optional<StillCamera>, std::optional<double>, Painted done) override {
        EXPECT_EQ(finish, QStringLiteral("midnight"));
        ++stills;
        if (stills <= failures) {
            // The clock moves before the callback, so the run sees the elapsed time when it learns
            // of the failure and decides whether to try again.
            now += seconds;
            done(std::unexpected(ExportProblem::cannotRender()));
            return;
        }
        QImage machine(width, height, QImage::Format_ARGB32_Premultiplied);
        // A dark fill over the full size makes certain that the finished tape image has enough
        // dark samples where the machine stands.
        machine.fill(QColor(20, 20, 24));
        done(machine);
    }
};

TEST(ExportCheck, TheRunPrintsOneLineAndLeavesNoFolder) {
    struct Case {
        const char* what;
        std::optional<ExportProblem> videoFails;
        int stillFailures;
        // Seconds that each failing still takes. A failure at 9.9 is final, while one at exactly
        // 10 has reached the limit and is tried once more; a second failure at 15 is not followed
        // by a third try.
        double stillSeconds;
        QString line;
        int status;
        // How many stills the run may ask for. It is 0 when the video fails, because the run then
        // ends before it reaches the tape image.
        int stills;
    };
    // The still's limit is 10 s: a still that failed only after it is tried once more.
    const std::vector<Case> cases{
        {"a page that never becomes ready", ExportProblem::cannotRender(), 0, 0,
         QStringLiteral("EXPORT FAILED: the machine page could not draw the frames offscreen"), 1,
         0},
        {"stills that cannot be drawn", std::nullopt, 2, 0.25,
         QStringLiteral("EXPORT FAILED: the machine page could not draw the tape image's machine "
                        "offscreen (after 0.3 s)"),
         1, 1},
        {"a still that failed just before its limit", std::nullopt, 1, 9.9,
         QStringLiteral("EXPORT FAILED: the machine page could not draw the tape image's machine "
                        "offscreen (after 9.9 s)"),
         1, 1},
        {"a still cut short once by a busy machine", std::nullopt, 1, 10, {}, 0, 2},
        {"a still cut short twice", std::nullopt, 2, 15,
         QStringLiteral("EXPORT FAILED: the machine page could not draw the tape image's machine "
                        "offscreen (2 tries, the last after 15.0 s)"),
         1, 2},
        {"all well", std::nullopt, 0, 0, {}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeVideo video;
        QString written;
        video.answer = [&](const QString& to, VideoMaking::Done done) {
            written = to;
            if (c.videoFails) {
                done(std::unexpected(*c.videoFails));
                return;
            }
            // An empty file is enough, since the fake reader checks that it exists and then
            // returns the passing values. The temporary QFile closes it at the end of the
            // statement.
            QFile(to).open(QIODevice::WriteOnly);
            done(VideoMaking::Made{to, false});
        };
        FakePortrait portrait;
        portrait.failures = c.stillFailures;
        portrait.seconds = c.stillSeconds;
        std::vector<QString> lines;
        std::optional<int> status;
        ExportCheck::run(
            {
                .video = video,
                .portrait = portrait,
                .read = [](const QString& file, double) -> std::expected<Reading, ExportProblem> {
                    EXPECT_TRUE(QFileInfo::exists(file));
                    return passing();
                },
                .print = [&](const QString& line) { lines.push_back(line); },
                .stillLimit = 10,
                .clock = [&] { return portrait.now; },
            },
            [&](int s) { status = s; });
        // The run may report its status later from the event loop, so the test waits for up to 5
        // seconds before comparing.
        ASSERT_TRUE(test::waitFor([&] { return status.has_value(); }, 5));
        ASSERT_EQ(status, c.status);
        // One line is required for failures as well as for success, so whoever reads the output
        // finds a single verdict.
        ASSERT_EQ(lines.size(), 1u);
        if (c.line.isEmpty()) {
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("EXPORT OK 45 frames, ")))
                << lines[0].toStdString();
            EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" px with the machine")));
        } else {
            EXPECT_EQ(lines[0], c.line);
        }
        EXPECT_EQ(portrait.stills, c.stills);
        EXPECT_TRUE(written.endsWith(QStringLiteral("/check.mp4")));
        // The folder that held the video must be gone once the status is known, also in the cases
        // where the video or the still failed.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(written).absolutePath()));
    }
}

// A square video of `seconds` at 30 frames a second with a 600 Hz tone, made by ffmpeg.
bool makeVideo(const QString& path, double seconds, bool withSound) {
    std::vector<std::string> arguments{"-loglevel",
                                       "error",
                                       "-y",
                                       "-f",
                                       "lavfi",
                                       "-i",
                                       "color=c=0xf5f5f7:s=1080x1080:r=30:d=" +
                                           std::to_string(seconds)};
    if (withSound) {
        // The tone is a second input, so it has to be added before the output options and the path
        // that follow. The audio codec comes after the last input and therefore applies to the
        // output file.
        arguments.insert(arguments.end(), {"-f", "lavfi", "-i",
                                           "sine=frequency=600:sample_rate=48000:duration=" +
                                               std::to_string(seconds),
                                           "-c:a", "aac"});
    }
    arguments.insert(arguments.end(),
                     {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-shortest", path.toStdString()});
    test::ChildProcess ffmpeg;
    if (!ffmpeg.start("ffmpeg", arguments)) {
        return false;
    }
    // The output is read before waiting for the end, because a child that fills its pipe would
    // block and never exit.
    ffmpeg.readAll(60);
    const std::optional<int> ended = ffmpeg.finish(60);
    // This is a raw wait status, so WIFEXITED has to be checked before the exit code can be taken
    // from it. A process ended by a signal counts as a failure.
    return ended && WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0;
}

TEST(ExportCheck, AVideoIsReadBackFrameByFrame) {
    QTemporaryDir folder;
    const QString video = folder.filePath(QStringLiteral("check.mp4"));
    // 1.5 seconds at 30 frames a second make the 45 frames expected below.
    ASSERT_TRUE(makeVideo(video, 1.5, true));
    const std::expected<Reading, ExportProblem> reading = ExportCheck::readVideo(video, 12.5);
    ASSERT_TRUE(reading) << ExportCheck::describe(reading.error()).toStdString();
    EXPECT_EQ(reading->frames, 45);
    // The time per frame is measured by the caller and passed through unchanged; reading the file
    // does not alter it.
    EXPECT_EQ(reading->msPerFrame, 12.5);
    // The studio everywhere, so the verdict finds no machine.
    EXPECT_LT(std::abs(reading->corner.red - 245), 7);
    // Encoding to YUV can shift colours slightly, so a margin is allowed. Below 21 is the range in
    // which the verdict sees no machine.
    EXPECT_LT(std::abs(reading->machine.blue - 247), 21);

    // The same picture without a sound track shows that a missing track is reported as a problem
    // and does not produce a reading with empty audio.
    const QString silent = folder.filePath(QStringLiteral("silent.mp4"));
    ASSERT_TRUE(makeVideo(silent, 1.5, false));
    EXPECT_EQ(ExportCheck::readVideo(silent, 1).error(),
              ExportProblem::cannotWrite(QStringLiteral("no video or audio track")));
    // Just the kind is compared for the missing file, which leaves the wording of the reason open.
    EXPECT_EQ(ExportCheck::readVideo(folder.filePath(QStringLiteral("none.mp4")), 1).error().kind,
              ExportProblem::Kind::cannotWrite);
}

} // namespace
} // namespace kestrune
