/*
 * Runs whole exports from a session tape to an MP4 on disk, then checks the file, the progress,
 * the error and what is left in the folder. VideoExport makes a writer, loads the script into the
 * frame source, asks it for frames by time, composes them and passes them to the writer; the
 * fixture's run waits for the one result. FlatFrames takes the place of the page that draws the
 * machine. Faults enter through this source, through the writer factory with its check for each
 * frame, through the hook called for each composed frame, and through a limit on file size.
 */
#include "MorseApp/Share/VideoExport.h"

#include "MorseAudio/AudioReading.h"
#include "MorseMachine/Export/FrameSource.h"
#include "MorseMachine/Export/VideoScript.h"
#include "ShareSamples.h"
#include "Support/EventLoopWait.h"
#include "Support/FileSizeLimit.h"
#include "Support/VideoReading.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <set>

namespace kestrune {
namespace {

using test::waitFor;

const QColor machineColour(40, 120, 200);

// The machine's pictures as one flat colour, answered from the event loop, with faults on
// request: a load that fails, frames that fail a number of times, a frame held until a close.
class FlatFrames final : public FrameSource {
public:
    // Opens the source again after a close, so one source can serve several exports. The answer is
    // posted with a zero timer and arrives after load has returned; failLoad is copied now, so a
    // later change doesn't alter it.
    void load(const VideoScript&, VideoFormat format, Loaded done) override {
        ++loads;
        m_size = machineSize(format);
        m_closed = false;
        QTimer::singleShot(0, [done, fails = failLoad] {
            done(fails ? std::unexpected(ExportProblem::cannotRender())
                       : std::expected<void, ExportProblem>());
        });
    }

    void frame(double at, Framed done) override {
        // Turns the time back into a frame number. Rounding matters: frame 20 is asked for at 20 /
        // 30 s, and times 30 that may come out just under 20, which a plain cast would make 19.
        const int index = static_cast<int>(std::lround(at * VideoScript::fps));
        // Counted before any answer is chosen, so failed, held and refused requests are included.
        ++requests[index];
        // A closed source answers at once, inside the call, unlike the answers posted below.
        if (m_closed) {
            done(std::unexpected(ExportProblem::cannotRender()));
            return;
        }
        // The callback is kept and nothing is sent, like a page that is still drawing; only close
        // answers it.
        if (hold && index == *hold) {
            m_held = std::move(done);
            return;
        }
        // Each failure uses up one of the count. With failures[5] = 1, the first request for frame
        // 5 fails and the second succeeds; frames not in the map start at 0 and never fail.
        const bool fails = failures[index] > 0;
        if (fails) {
            --failures[index];
        }
        QImage picture(m_size.width, m_size.height, QImage::Format_RGBX8888);
        picture.fill(machineColour);
        if (noisy) {
            // Grey noise, new in every frame: pictures that fill the file fast.
            std::minstd_rand random(static_cast<unsigned>(index + 1));
            // Red, green and blue of a pixel get the same random byte, and the fourth byte keeps
            // its fill. The seed is the frame number plus one, so a frame asked for twice looks
            // the same both times.
            for (int y = 0; y < picture.height(); ++y) {
                uchar* row = picture.scanLine(y);
                for (int x = 0; x < picture.width() * 4; x += 4) {
                    row[x] = row[x + 1] = row[x + 2] = static_cast<uchar>(random());
                }
            }
        }
        QTimer::singleShot(0, [done, fails, picture] {
            if (fails) {
                done(std::unexpected(ExportProblem::cannotRender()));
            } else {
                done(picture);
            }
        });
    }

    // Marks the source closed before it answers the held frame, so a new request made from inside
    // that answer is refused at once.
    void close() override {
        ++closes;
        m_closed = true;
        if (m_held) {
            // The callback is moved out and the member cleared before the call, so a second close
            // from inside it finds nothing to answer twice.
            auto held = std::move(m_held);
            m_held = nullptr;
            held(std::unexpected(ExportProblem::cannotRender()));
        }
    }

    // Lets a test wait until the export is really stuck on a frame before it cancels.
    bool holding() const { return static_cast<bool>(m_held); }

    int loads = 0;
    int closes = 0;
    bool failLoad = false;
    bool noisy = false;
    std::map<int, int> failures; // frame → failures still to come
    std::map<int, int> requests; // frame → requests
    // Number of the frame to hold back; empty holds none.
    std::optional<int> hold;

private:
    PixelSize m_size;
    bool m_closed = false;
    Framed m_held;
};

// Hidden entries and folders are listed too, so a temporary file left beside the video is noticed.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

class VideoExportTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder to write to.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    QString target() const { return m_folder.filePath(QStringLiteral("Tape (Square).mp4")); }

    // Runs one export to its end.
    std::expected<VideoExport::Result, ExportProblem> run(VideoExport& exporter,
                                                          const SessionTape& tape,
                                                          VideoFormat format = VideoFormat::square,
                                                          double seconds = 120) {
        // Stays empty until the export reports. The callbacks write to this local and to the
        // fixture, so run must not return before the export has ended.
        std::optional<std::expected<VideoExport::Result, ExportProblem>> result;
        progress.clear();
        exporter.make(
            tape, format, QStringLiteral("walnut"), SoundSettings(), target(),
            [this](double value) {
                progress.push_back(value);
                // Once true it stays true for the whole test, so a single report from another
                // thread is enough to be seen.
                offMain = offMain || QThread::currentThread() != qApp->thread();
            },
            [&](auto made) { result = std::move(made); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }, seconds));
        // A timeout has no result of its own; cannotRender only gives the caller something to read
        // after the expectation above has failed.
        return result ? *result : std::unexpected(ExportProblem::cannotRender());
    }

    QTemporaryDir m_folder;
    // Kept in the fixture so that it outlives the exporters, which are made in the test bodies and
    // work on this very object.
    FlatFrames source;
    std::vector<double> progress;
    bool offMain = false;
};

TEST_F(VideoExportTest, ATapeBecomesASquareAndAVerticalVideoOfTheScriptsLength) {
    const SessionTape tape = ShareSamples::tape(QStringLiteral("EE"));
    // Built from the same tape and finish as the export, so its frame count and duration are the
    // ones to expect.
    const VideoScript script(tape, QStringLiteral("walnut"));
    const int frames = script.frameCount();
    struct Case {
        VideoFormat format;
        int height;
        double cap;
        int machineTop;
    };
    for (const Case& c :
         {Case{VideoFormat::square, 1080, 6e6, 0}, Case{VideoFormat::vertical, 1920, 8e6, 200}}) {
        SCOPED_TRACE(c.height);
        VideoExport exporter(source);
        const auto result = run(exporter, tape, c.format);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, (VideoExport::Result{target(), false}));
        EXPECT_FALSE(exporter.isRunning());
        // Only the finished file may be there, with no temporary file next to it.
        EXPECT_EQ(entries(m_folder.path()), QStringList{QStringLiteral("Tape (Square).mp4")});

        // 0, 1/(n+1), ..., n/(n+1), 1, all on the main thread.
        ASSERT_EQ(progress.size(), static_cast<std::size_t>(frames + 2));
        for (int k = 0; k <= frames; ++k) {
            // With 4 frames the values are 0, 0.2, 0.4, 0.6 and 0.8, and then 1 once the file is
            // finished: six in all, which is frames + 2.
            EXPECT_DOUBLE_EQ(progress[k], static_cast<double>(k) / (frames + 1));
        }
        EXPECT_EQ(progress.back(), 1.0);
        EXPECT_FALSE(offMain);

        const auto probe = test::probeFile(target());
        ASSERT_TRUE(probe.has_value());
        ASSERT_TRUE(probe->video && probe->audio);
        EXPECT_EQ(probe->video->codec, "h264");
        EXPECT_EQ(probe->video->width, 1080);
        EXPECT_EQ(probe->video->height, c.height);
        EXPECT_EQ(probe->video->frameRate, "30/1");
        EXPECT_EQ(probe->video->colorSpace, "bt709");
        EXPECT_EQ(probe->video->colorPrimaries, "bt709");
        EXPECT_EQ(probe->video->colorTransfer, "bt709");
        EXPECT_EQ(probe->video->colorRange, "tv");
        EXPECT_EQ(probe->video->frames, frames);
        EXPECT_NEAR(probe->video->duration, script.duration(), 1.0 / 30);
        EXPECT_LE(probe->video->bitRate, c.cap);
        EXPECT_NEAR(probe->video->startTime, probe->audio->startTime, 1.0 / 30);
        EXPECT_EQ(probe->audio->codec, "aac");
        EXPECT_EQ(probe->audio->channels, 1);
        EXPECT_EQ(probe->audio->sampleRate, 48000);

        // The page's flat picture decodes back in BT.709 limited range, the ground above it.
        const int inside = c.machineTop + 300;
        // The first point lies inside the machine in both formats. The second, at y = 100, is
        // machine in the square video but ground in the vertical one, where the machine starts at
        // 200.
        const auto decoded = test::decodeVideo(target(), {{540, inside}, {540, 100}});
        ASSERT_TRUE(decoded.has_value());
        ASSERT_FALSE(decoded->pictures.empty());
        const test::Yuv machine = test::bt709Limited(40, 120, 200);
        const test::Yuv ground = test::bt709Limited(245, 245, 247);
        const auto& first = decoded->pictures.front();
        // Compression loses a little, so a flat colour may come back up to 2 steps off.
        EXPECT_NEAR(first[0].y, machine.y, 2);
        EXPECT_NEAR(first[0].cb, machine.cb, 2);
        EXPECT_NEAR(first[0].cr, machine.cr, 2);
        if (c.machineTop > 100) {
            EXPECT_NEAR(first[1].y, ground.y, 2);
            EXPECT_NEAR(first[1].cb, ground.cb, 2);
            EXPECT_NEAR(first[1].cr, ground.cr, 2);
        }
        EXPECT_EQ(source.loads, 1);
        EXPECT_GE(source.closes, 1);
        // Both formats share one source, so its counters start again for the next case.
        source.loads = 0;
        source.closes = 0;
        // Removed so that the folder check of the next format sees only its own file.
        QFile::remove(target());
    }
}

TEST_F(VideoExportTest, AFrameLimitCutsPictureAndSoundAndALongTapeIsTruncated) {
    // Atomic because the hook may be called from a thread other than the one that reads the count.
    std::atomic<int> composedFrames = 0;
    VideoExport exporter(source, {}, [&] { ++composedFrames; });
    // 45 frames at 30 a second are 1.5 s. The tape is longer than that, so the result must say
    // truncated, and the sound has to be cut at the same point as the picture.
    exporter.frameLimit = 45;
    const auto result = run(exporter, ShareSamples::tape(ShareSamples::message(120)));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->truncated);
    EXPECT_EQ(composedFrames, 45);
    const auto probe = test::probeFile(target());
    ASSERT_TRUE(probe && probe->video && probe->audio);
    EXPECT_EQ(probe->video->frames, 45);
    EXPECT_NEAR(probe->video->duration, 1.5, 1.0 / 30);
    EXPECT_NEAR(probe->audio->duration, 1.5, 1.0 / 30);
}

TEST_F(VideoExportTest, AMutedQuietUserStillGetsTheSoundAtFullVolume) {
    VideoExport exporter(source);
    exporter.frameLimit = 45;
    std::optional<std::expected<VideoExport::Result, ExportProblem>> result;
    // A dash from 0.8 s, after the lead, to 1.16 s: inside the first 1.5 s.
    exporter.make(ShareSamples::tape(QStringLiteral("T")), VideoFormat::square,
                  QStringLiteral("walnut"), SoundSettings(700, 0, true), target(), {},
                  [&](auto made) { result = std::move(made); });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 120));
    ASSERT_TRUE(result->has_value());
    const auto audio = testing::readAudio(target());
    ASSERT_TRUE(audio.has_value());
    // 72,000 samples, give or take the encoder's last frame.
    EXPECT_NEAR(static_cast<double>(audio->samples.size()), 72000, 1024);
    float peak = 0;
    for (const float sample : audio->samples) {
        peak = std::max(peak, std::abs(sample));
    }
    // The settings that silence the user's own playback must not reach the file, so the dash has
    // to be clearly audible.
    EXPECT_GT(peak, 0.1F);
}

TEST_F(VideoExportTest, AFrameThatFailsOnceIsAskedForAgain) {
    VideoExport exporter(source);
    exporter.frameLimit = 12;
    source.failures[5] = 1;
    const auto result = run(exporter, ShareSamples::tape(QStringLiteral("E")));
    ASSERT_TRUE(result.has_value());
    // Only the failed frame is asked for again: two requests for frame 5 and one for its
    // neighbour.
    EXPECT_EQ(source.requests[5], 2);
    EXPECT_EQ(source.requests[4], 1);
}

TEST_F(VideoExportTest, FailuresEndWithTheirProblemAndLeaveNoFile) {
    const SessionTape tape = ShareSamples::tape(QStringLiteral("TEST"));
    struct Case {
        const char* name;
        std::function<void(FlatFrames&, VideoExport&)> arrange;
        ExportProblem expected;
        // Whether the export gets as far as making its writer. An empty tape and an early cancel
        // end before that; a failed load comes after it, so there the writer's file has to be
        // cleaned up.
        bool writerMade;
        bool cancelWhileComposing = false; // at the tenth frame composed
    };
    const std::vector<Case> cases{
        {"empty tape", {}, ExportProblem::nothingToShare(), false, false},
        {"cancel before", [](FlatFrames&, VideoExport& e) { e.cancel(); },
         ExportProblem::cancelled(), false, false},
        {"load fails", [](FlatFrames& s, VideoExport&) { s.failLoad = true; },
         ExportProblem::cannotRender(), true, false},
        {"frame fails twice", [](FlatFrames& s, VideoExport&) { s.failures[20] = 2; },
         ExportProblem::cannotRender(), true, false},
        {"composing cancelled", {}, ExportProblem::cancelled(), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlatFrames frames;
        std::atomic<int> writers = 0;
        std::atomic<bool> cancelWhileComposing = c.cancelWhileComposing;
        std::atomic<int> composed = 0;
        VideoExport exporter(
            frames,
            [&](const QString& url, VideoFormat format) {
                ++writers;
                auto writer = VideoWriter::make(url, format);
                // The factory has to return a shared pointer, so a writer that was made is moved
                // into one and an error is passed on as it is.
                return writer ? std::expected<std::shared_ptr<VideoWriter>, ExportProblem>(
                                    std::move(*writer))
                              : std::unexpected(writer.error());
            },
            [&] {
                // The cancel is queued to the exporter's own thread instead of being called from
                // inside the hook. The count keeps growing in the second export, so equality with
                // 10 is met at most once in a case.
                if (++composed == 10 && cancelWhileComposing) {
                    QMetaObject::invokeMethod(
                        &exporter, std::function<void()>([&exporter] { exporter.cancel(); }),
                        Qt::QueuedConnection);
                }
            });
        if (c.arrange) {
            // Runs before make. The case that cancels here shows that a cancel is remembered for
            // the export that follows it.
            c.arrange(frames, exporter);
        }
        const auto result =
            run(exporter, c.expected == ExportProblem::nothingToShare() ? SessionTape() : tape);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.expected);
        EXPECT_EQ(writers, c.writerMade ? 1 : 0);
        EXPECT_EQ(entries(m_folder.path()), QStringList());
        EXPECT_FALSE(exporter.isRunning());
        // The exporter is ready for the next export.
        cancelWhileComposing = false;
        // Three frames are enough to show that the exporter works again and that neither the old
        // failure nor the old cancel carries over.
        exporter.frameLimit = 3;
        frames.failLoad = false;
        frames.failures.clear();
        EXPECT_TRUE(run(exporter, tape).has_value());
        QFile::remove(target());
    }
}

TEST_F(VideoExportTest, ACancelWhileThePageDrawsEndsAtOnceWithNoFile) {
    VideoExport exporter(source);
    // Frame 30 is one second into the video, so the writer already has frames and a file to clean
    // up.
    source.hold = 30;
    std::optional<std::expected<VideoExport::Result, ExportProblem>> result;
    exporter.make(ShareSamples::tape(QStringLiteral("TEST")), VideoFormat::vertical,
                  QStringLiteral("walnut"), SoundSettings(), target(), {},
                  [&](auto made) { result = std::move(made); });
    ASSERT_TRUE(waitFor([&] { return source.holding(); }, 60));
    // FlatFrames answers a held frame only when it is closed, so an export that merely waited for
    // the page would run out of time here.
    exporter.cancel();
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 30));
    ASSERT_FALSE(result->has_value());
    // Closing the source answers the held frame with cannotRender, yet the export has to report
    // the cancel.
    EXPECT_EQ(result->error(), ExportProblem::cancelled());
    EXPECT_EQ(entries(m_folder.path()), QStringList());
}

TEST_F(VideoExportTest, AWriterThatFailsEndsTheExportWithItsProblem) {
    const auto refused = ExportProblem::cannotWrite(QStringLiteral("The video can’t be set up."));
    {
        VideoExport exporter(source, [&](const QString&, VideoFormat) {
            return std::expected<std::shared_ptr<VideoWriter>, ExportProblem>(
                std::unexpected(refused));
        });
        const auto result = run(exporter, ShareSamples::tape(QStringLiteral("E")));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), refused);
        // The writer comes before the script is loaded, so a refused writer means the page is
        // never put to work.
        EXPECT_EQ(source.loads, 0);
    }
    {
        const auto failed =
            ExportProblem::cannotWrite(QStringLiteral("The video can’t be written."));
        VideoExport exporter(source, [&](const QString& url, VideoFormat format) {
            auto writer = VideoWriter::make(
                url, format, [failed](int frame) -> std::expected<void, ExportProblem> {
                    // The writer calls this check with the frame number. Frames before 7 are
                    // written first, so a partly filled file has to be removed, and the error must
                    // reach the caller unchanged.
                    if (frame == 7) {
                        return std::unexpected(failed);
                    }
                    return {};
                });
            EXPECT_TRUE(writer.has_value());
            return std::expected<std::shared_ptr<VideoWriter>, ExportProblem>(std::move(*writer));
        });
        const auto result = run(exporter, ShareSamples::tape(QStringLiteral("E")));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), failed);
        EXPECT_EQ(entries(m_folder.path()), QStringList());
    }
}

TEST_F(VideoExportTest, ADiskFullHalfWayFailsAndLeavesNoFile) {
    VideoExport exporter(source);
    source.noisy = true;
    // Declared outside the block so that it can be checked after the limit is lifted. It starts as
    // a success, so the assertion below can't pass without a real failure.
    std::expected<VideoExport::Result, ExportProblem> result;
    {
        // Noise fills the file at the cap of 6 Mbit/s: well under a second of it.
        const test::FileSizeLimit limit(256 * 1024);
        // Without a working limit the export would simply succeed. At 6 Mbit/s, or 750,000 bytes a
        // second, 262,144 bytes are used up in about 0.35 s.
        ASSERT_TRUE(limit.active());
        result = run(exporter, ShareSamples::tape(QStringLiteral("PARIS PARIS")));
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              ExportProblem::cannotWrite(QStringLiteral("The video can’t be written.")));
    EXPECT_FALSE(progress.empty());
    // The error has to show while frames are still being written, not only when the file is
    // finished.
    EXPECT_LT(progress.back(), 0.5); // it failed half-way
    EXPECT_EQ(entries(m_folder.path()), QStringList());
}

} // namespace
} // namespace kestrune
