/*
 * Drives VideoWriter through real exports into a temporary folder and checks the results: how
 * sound is chunked, the streams' properties, decoded colours, the encoder's log, and what stays on
 * disk after a cancel or a failure. In a typical test the fixture makes a writer, sound is
 * appended and closed, then buffers from the writer's own pool are painted and appended with frame
 * numbers counting up from 0. finish() or cancel() ends the run. The file is then probed or
 * decoded, or the folder is listed to see that no scratch file stays behind.
 */
#include "MorseAudio/VideoWriter.h"

#include "MorseAudio/FfmpegLogCapture.h"
#include "Support/FileSizeLimit.h"
#include "Support/VideoReading.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// A failed write and a refused picture must both surface as this same problem.
const QString writeText = QStringLiteral("The video can’t be written.");

// Hidden entries are listed too, so a leftover scratch file can't escape notice behind a leading
// dot. Sorting by name lets the result be compared with a literal list.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Writes opaque pixels in the byte order blue, green, red, alpha. The components must lie in
// 0...255, as the casts would wrap anything else.
void fill(VideoFrameBuffer& buffer, int red, int green, int blue) {
    for (int y = 0; y < buffer.height(); ++y) {
        // Rows are stepped by bytesPerLine, not width * 4, since a row may be padded at its end.
        // The cast keeps the product from being computed in int.
        std::uint8_t* row = buffer.bits() + static_cast<std::ptrdiff_t>(y) * buffer.bytesPerLine();
        for (int x = 0; x < buffer.width(); ++x) {
            row[x * 4 + 0] = static_cast<std::uint8_t>(blue);
            row[x * 4 + 1] = static_cast<std::uint8_t>(green);
            row[x * 4 + 2] = static_cast<std::uint8_t>(red);
            row[x * 4 + 3] = 255;
        }
    }
}

// Grey noise that changes every frame: the hardest picture for the encoder to hold to its rate.
void noise(VideoFrameBuffer& buffer, std::minstd_rand& random) {
    for (int y = 0; y < buffer.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(
            buffer.bits() + static_cast<std::ptrdiff_t>(y) * buffer.bytesPerLine());
        // One draw colours two neighbouring pixels; the test inside keeps an odd width from
        // writing past the row.
        for (int x = 0; x < buffer.width(); x += 2) {
            const std::uint32_t v = random() & 0xff;
            // The same byte goes into all three colours under a full alpha: v = 0x80 gives
            // 0xff808080.
            row[x] = 0xff000000u | v << 16 | v << 8 | v;
            if (x + 1 < buffer.width()) {
                row[x + 1] = row[x];
            }
        }
    }
}

// A 600 Hz sine at 48000 samples a second, so 80 samples to a period, peaking at 0.5. The phase
// starts at 0 on each call.
std::vector<float> tone(std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = 0.5F * static_cast<float>(std::sin(2 * std::numbers::pi * 600 * i / 48000.0));
    }
    return samples;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder of its
// own. Cases looped within one test share that folder and must clean up or use different names.
class VideoWriterTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    QString path(const QString& name) const { return m_folder.filePath(name); }
    QString folder() const { return m_folder.path(); }

    // ASSERT_TRUE can't be used in a function that returns a value, so a failure is recorded with
    // EXPECT_TRUE and null is returned. Callers must check the pointer before using it.
    std::unique_ptr<VideoWriter> writer(VideoFormat format, const QString& name = "out.mp4",
                                        VideoWriter::BeforeAppend beforeAppend = {}) {
        auto made = VideoWriter::make(path(name), format, std::move(beforeAppend));
        EXPECT_TRUE(made.has_value());
        return made ? std::move(*made) : nullptr;
    }

    // Deletes the folder with its contents when the fixture goes; the writers are locals of the
    // test body and are gone by then.
    QTemporaryDir m_folder;
};

} // namespace

TEST_F(VideoWriterTest, SoundIsQueuedInChunksOfATenthOfASecond) {
    struct Case {
        std::size_t samples;
        std::vector<std::size_t> sizes;
    };
    // At 48000 samples a second a chunk is 4800 samples: 72000 makes 15 full ones, 10000 leaves a
    // short last chunk of 400, and no sound makes no chunk.
    const std::vector<Case> cases{
        {72000, std::vector<std::size_t>(15, 4800)},
        {10000, {4800, 4800, 400}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        auto w = writer(VideoFormat::square);
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->appendAudio(tone(c.samples), 0).has_value());
        ASSERT_EQ(w->pending().size(), c.sizes.size());
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            // Starts are counted in samples, so chunk 2 begins at 9600.
            EXPECT_EQ(w->pending()[i].start, static_cast<std::int64_t>(i * 4800));
            // Appended chunks are emptied; the rest wait for the pictures.
            EXPECT_EQ(w->pending()[i].samples.size(), i < w->next() ? 0 : c.sizes[i]);
        }
        // Before any picture the sound goes no further than half a second ahead.
        EXPECT_LE(w->next(), 5U);
        w->closeAudio();
        // Sound that comes after the close is dropped, yet the call still reports success.
        ASSERT_TRUE(w->appendAudio(tone(4800), 0).has_value());
        EXPECT_EQ(w->pending().size(), c.sizes.size()); // nothing after close
        w->cancel();
    }
}

TEST_F(VideoWriterTest, SquareAndVerticalFilesHaveTheirSizeRateAndColourTags) {
    struct Case {
        VideoFormat format;
        int height;
        // Bits per second: the upper limit for the video stream's measured rate.
        double cap;
    };
    for (const Case& c :
         {Case{VideoFormat::square, 1080, 6e6}, Case{VideoFormat::vertical, 1920, 8e6}}) {
        SCOPED_TRACE(c.height);
        // Both files stay in the same folder, so each format gets its own name.
        const QString name = QStringLiteral("out-%1.mp4").arg(c.height);
        auto w = writer(c.format, name);
        ASSERT_TRUE(w);
        // 72000 samples last 1.5 s, as long as the 45 pictures at 30 a second.
        ASSERT_TRUE(w->appendAudio(tone(72000), 0).has_value());
        w->closeAudio();
        // A fixed seed gives the encoder the same pictures on every run.
        std::minstd_rand random(7);
        for (int f = 0; f < 45; ++f) {
            const auto buffer = w->pixelBufferPool()->take();
            ASSERT_TRUE(buffer);
            ASSERT_EQ(buffer->width(), 1080);
            ASSERT_EQ(buffer->height(), c.height);
            noise(*buffer, random);
            ASSERT_TRUE(w->appendVideo(*buffer, f).has_value()) << f;
        }
        ASSERT_TRUE(w->finish().has_value());
        EXPECT_TRUE(w->audioFinished());
        EXPECT_EQ(entries(folder()).filter(QStringLiteral(".partial")), QStringList());

        const auto probe = probeFile(path(name));
        ASSERT_TRUE(probe.has_value());
        EXPECT_EQ(probe->streams, 2);
        ASSERT_TRUE(probe->video.has_value());
        ASSERT_TRUE(probe->audio.has_value());
        const StreamProbe& video = *probe->video;
        EXPECT_EQ(video.codec, "h264");
        EXPECT_EQ(video.profile, "High");
        EXPECT_EQ(video.width, 1080);
        EXPECT_EQ(video.height, c.height);
        EXPECT_EQ(video.frameRate, "30/1");
        EXPECT_EQ(video.pixelFormat, "yuv420p");
        EXPECT_EQ(video.colorSpace, "bt709");
        EXPECT_EQ(video.colorTransfer, "bt709");
        EXPECT_EQ(video.colorPrimaries, "bt709");
        EXPECT_EQ(video.colorRange, "tv");
        EXPECT_EQ(video.frames, 45);
        // One frame's length is the tolerance for all the times checked here.
        EXPECT_NEAR(video.duration, 1.5, 1.0 / 30);
        EXPECT_GT(video.bitRate, 0.5 * c.cap); // the noise does need the rate
        EXPECT_LE(video.bitRate, c.cap);
        const StreamProbe& audio = *probe->audio;
        EXPECT_EQ(audio.codec, "aac");
        EXPECT_EQ(audio.sampleRate, 48000);
        EXPECT_EQ(audio.channels, 1);
        EXPECT_NEAR(audio.duration, 1.5, 1.0 / 30);
        // The encoder's priming lies in an edit list: sound and picture start together.
        EXPECT_NEAR(audio.startTime, video.startTime, 1.0 / 30);
        EXPECT_NEAR(video.startTime, 0, 1.0 / 30);
        // Fast start: the index comes before the media.
        const qint64 moov = topLevelBox(path(name), "moov");
        const qint64 mdat = topLevelBox(path(name), "mdat");
        // Without these two checks a negative moov would pass the comparison below as coming
        // first.
        ASSERT_GE(moov, 0);
        ASSERT_GE(mdat, 0);
        EXPECT_LT(moov, mdat);
    }
}

TEST_F(VideoWriterTest, FlatColoursDecodeBackInBt709LimitedRange) {
    struct Colour {
        int red, green, blue;
    };
    // Red is where the BT.601 matrix (Y 81) and full range (Y 54) would show.
    const std::vector<Colour> colours{{255, 0, 0},     {0, 255, 0}, {0, 0, 255},   {245, 245, 247},
                                      {255, 255, 255}, {0, 0, 0},   {40, 120, 200}};
    // Each colour is held for four frames and only the last is compared, which gives the encoder
    // time to settle after the change.
    constexpr int each = 4;
    auto w = writer(VideoFormat::square);
    ASSERT_TRUE(w);
    // Closing with nothing appended makes a file of pictures alone.
    w->closeAudio();
    int f = 0;
    for (const Colour& colour : colours) {
        for (int i = 0; i < each; ++i, ++f) {
            const auto buffer = w->pixelBufferPool()->take();
            ASSERT_TRUE(buffer);
            fill(*buffer, colour.red, colour.green, colour.blue);
            ASSERT_TRUE(w->appendVideo(*buffer, f).has_value());
        }
    }
    ASSERT_TRUE(w->finish().has_value());

    // The points sampled are the centre, the top left corner and a spot near the right edge.
    const auto decoded = decodeVideo(path("out.mp4"), {{540, 540}, {3, 3}, {1076, 1000}});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->range, AVCOL_RANGE_MPEG);
    EXPECT_EQ(decoded->space, AVCOL_SPC_BT709);
    ASSERT_EQ(decoded->pictures.size(), colours.size() * each);
    for (std::size_t k = 0; k < colours.size(); ++k) {
        const Colour& colour = colours[k];
        const Yuv expected = bt709Limited(colour.red, colour.green, colour.blue);
        // Colour 2, for example, is checked at picture 2 * 4 + 3 = 11.
        for (const Yuv& got : decoded->pictures[k * each + each - 1]) {
            SCOPED_TRACE(::testing::Message()
                         << colour.red << "," << colour.green << "," << colour.blue);
            EXPECT_NEAR(got.y, expected.y, 2);
            EXPECT_NEAR(got.cb, expected.cb, 2);
            EXPECT_NEAR(got.cr, expected.cr, 2);
        }
    }
}

// x264 makes its own notes and statistics ("using cpu capabilities", "kb/s") only at a level
// FFmpeg shows: at errors only, a run's default, none; asked for FFmpeg's informative lines, they
// come. Neither FFmpeg nor x264 has anything to warn of in a short video.
TEST_F(VideoWriterTest, X264MakesItsStatisticsOnlyWhenFfmpegsLevelShowsThem) {
    for (const auto& [level, statistics] :
         std::vector<std::pair<int, bool>>{{AV_LOG_ERROR, false}, {AV_LOG_INFO, true}}) {
        SCOPED_TRACE(level);
        // Declared before the writer, so it is capturing when the encoder opens and outlives the
        // writer at the end of the pass.
        const FfmpegLogCapture log(level);
        auto w = writer(VideoFormat::square);
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->appendAudio(tone(4800), 0).has_value());
        w->closeAudio();
        for (int f = 0; f < 3; ++f) {
            const auto buffer = w->pixelBufferPool()->take();
            ASSERT_TRUE(buffer);
            fill(*buffer, 40 * f, 120, 200);
            ASSERT_TRUE(w->appendVideo(*buffer, f).has_value());
        }
        ASSERT_TRUE(w->finish().has_value());
        std::string made;
        for (const FfmpegLogCapture::Line& line : log.lines()) {
            if (line.from == "libx264" &&
                (line.text.find("using cpu capabilities") != std::string::npos ||
                 line.text.find("kb/s") != std::string::npos)) {
                made += line.text;
            }
        }
        EXPECT_EQ(!made.empty(), statistics) << "x264's notes and statistics:\n" << made;
        EXPECT_EQ(log.atOrAbove(AV_LOG_WARNING), std::vector<std::string>{});
        // The next level writes to the same name in the same folder.
        QFile::remove(path("out.mp4"));
    }
}

TEST_F(VideoWriterTest, ACancelAtAnyPointLeavesNoFile) {
    // Cancels before any picture, after the first, and after 12, which is 0.4 s of picture against
    // a full second of sound.
    for (const int frames : {0, 1, 12}) {
        SCOPED_TRACE(frames);
        auto w = writer(VideoFormat::vertical);
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->appendAudio(tone(48000), 0).has_value());
        w->closeAudio();
        for (int f = 0; f < frames; ++f) {
            const auto buffer = w->pixelBufferPool()->take();
            fill(*buffer, 10, 20, 30);
            ASSERT_TRUE(w->appendVideo(*buffer, f).has_value());
        }
        EXPECT_FALSE(entries(folder()).isEmpty()); // the scratch file is there
        w->cancel();
        EXPECT_EQ(entries(folder()), QStringList());
    }
}

TEST_F(VideoWriterTest, ACancelAfterFinishingDeletesTheFinishedFile) {
    auto w = writer(VideoFormat::square);
    ASSERT_TRUE(w);
    w->closeAudio();
    const auto buffer = w->pixelBufferPool()->take();
    fill(*buffer, 0, 0, 0);
    ASSERT_TRUE(w->appendVideo(*buffer, 0).has_value());
    ASSERT_TRUE(w->finish().has_value());
    EXPECT_EQ(entries(folder()), QStringList{QStringLiteral("out.mp4")});
    w->cancel();
    EXPECT_EQ(entries(folder()), QStringList());
}

TEST_F(VideoWriterTest, ADiskFullHalfWayFailsAndTheCancelLeavesNothing) {
    auto w = writer(VideoFormat::vertical);
    ASSERT_TRUE(w);
    // Ten seconds of sound, to match the 300 frames the loop may reach.
    ASSERT_TRUE(w->appendAudio(tone(48000 * 10), 0).has_value());
    w->closeAudio();
    std::minstd_rand random(3);
    // A default-constructed expected<void> holds success, which lets the loop start.
    std::expected<void, ExportProblem> result;
    int f = 0;
    {
        // Lives only in this block, so the limit object is gone before the cancel and the look at
        // the folder.
        const FileSizeLimit limit(512 * 1024);
        ASSERT_TRUE(limit.active());
        // Noise at 8 Mbit/s fills half a megabyte within a second or two; the encoder holds a
        // few frames back before it writes any.
        for (; f < 300 && result.has_value(); ++f) {
            const auto buffer = w->pixelBufferPool()->take();
            noise(*buffer, random);
            result = w->appendVideo(*buffer, f);
        }
        // Reached only when all 300 frames went in. An error from finish() would then satisfy the
        // check on the result, but not the one on f.
        if (result.has_value()) {
            result = w->finish();
        }
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ExportProblem::cannotWrite(writeText));
    // f ends one past the failing frame, because the increment runs before the condition: a
    // failure at frame 20 leaves 21.
    EXPECT_LT(f, 300); // it failed half-way, not at the end
    w->cancel();
    EXPECT_EQ(entries(folder()), QStringList());
}

TEST_F(VideoWriterTest, AFolderThatCannotBeWrittenFailsAtOnce) {
    // An ordinary file stands where the path needs a folder, so making the writer fails whatever
    // the user's permissions are.
    QFile plain(path(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const auto made = VideoWriter::make(path(QStringLiteral("plain/out.mp4")), VideoFormat::square);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error(),
              ExportProblem::cannotWrite(QStringLiteral("The video can’t be started.")));
    EXPECT_EQ(entries(folder()), QStringList{QStringLiteral("plain")});
}

TEST_F(VideoWriterTest, AFailingHookEndsTheAppendAndAPictureOfTheWrongSizeIsRefused) {
    // The hook is given the frame number, and its error must come out of appendVideo unchanged.
    auto w =
        writer(VideoFormat::square, "out.mp4", [](int frame) -> std::expected<void, ExportProblem> {
            if (frame == 1) {
                return std::unexpected(ExportProblem::cancelled());
            }
            return {};
        });
    ASSERT_TRUE(w);
    w->closeAudio();
    // The vertical size, offered to a square writer. The refusal must not use up frame 0, which is
    // appended properly below.
    VideoFrameBuffer wrong(1080, 1920);
    EXPECT_EQ(w->appendVideo(wrong, 0).error(), ExportProblem::cannotWrite(writeText));
    const auto buffer = w->pixelBufferPool()->take();
    fill(*buffer, 1, 2, 3);
    EXPECT_TRUE(w->appendVideo(*buffer, 0).has_value());
    EXPECT_EQ(w->appendVideo(*buffer, 1).error(), ExportProblem::cancelled());
    w->cancel();
    EXPECT_EQ(entries(folder()), QStringList());
}

TEST(VideoFramePool, PicturesComeBackForReuse) {
    const auto pool = VideoFramePool::make(16, 8);
    // Kept only to compare addresses; it is not read through once its buffer has gone back.
    const std::uint8_t* first = nullptr;
    {
        const auto buffer = pool->take();
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->width(), 16);
        EXPECT_EQ(buffer->height(), 8);
        EXPECT_GE(buffer->bytesPerLine(), 64);
        first = buffer->bits();
    }
    const auto again = pool->take();
    EXPECT_EQ(again->bits(), first);
    // The second buffer is still held, so the pool must hand out other memory.
    const auto another = pool->take();
    EXPECT_NE(another->bits(), first);
}
