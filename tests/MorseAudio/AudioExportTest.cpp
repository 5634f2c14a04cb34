/*
 * Tests AudioExport by writing real .m4a files into a temporary folder and examining them from
 * outside. Three independent readers check the result: ffprobe for the container's figures,
 * readAudio for the samples, and ToneDecoder for the Morse they carry. The failure tests provoke
 * an error at a chosen stage and then list the folder, to show that the target is as it was and no
 * partial file remains. The tests that call probe need ffprobe on the search path and fail without
 * it.
 */
#include "MorseAudio/AudioExport.h"
#include "MorseAudio/AudioReading.h"
#include "MorseAudio/FfmpegLogCapture.h"

#include "MorseAudio/OfflineRender.h"
#include "MorseAudio/ToneDecoder.h"
#include "MorseCore/DecodedText.h"
#include "MorseCore/Encoder.h"
#include "Support/ChildProcess.h"
#include "Support/FileSizeLimit.h"
#include "Support/OfflineRenderPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csignal>
#include <optional>

using namespace kestrune;
using namespace kestrune::testing;

namespace {

using Failure = AudioExport::Failure;

SessionTape tapeOf(const QString& text, double wpm) {
    return SessionTape(Encoder::timeline(text, MorseTiming(wpm)), {});
}

// The shortest useful tape, for tests where the sound's content does not matter.
SessionTape oneMark() {
    SessionTape tape;
    tape.marks = {{0, 0.1, true}};
    return tape;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as failure, so a test never starts from a truncated file.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry of a folder, hidden ones too.
QStringList entries(const QString& folder) {
    // Hidden entries matter because the partial file's name begins with a dot; a leftover one
    // would otherwise go unnoticed.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The bit rate is in bits a second and the duration in seconds. Fields that ffprobe leaves out
// stay zero or empty.
struct Probe {
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
    double bitRate = 0;
    double duration = 0;
};

// What ffprobe reads from the file's first stream; none when it refuses the file.
// ffprobe writes a point whatever the locale; std::stod would read it through the locale.
double decimal(const std::string& text) {
    // Text that is not a number, such as "N/A", leaves this at 0.
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Runs ffprobe as a child process and parses its JSON. A missing program, a failed run and
// unusable output all give none, so callers assert on the result before reading it.
std::optional<Probe> probe(const QString& path) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (program.isEmpty()) {
        return std::nullopt;
    }
    test::ChildProcess process;
    if (!process.start(program.toStdString(),
                       {"-v", "error", "-show_entries",
                        "stream=codec_name,sample_rate,channels,bit_rate,duration", "-of", "json",
                        path.toStdString()})) {
        return std::nullopt;
    }
    // Output is read before waiting for the exit, since a child blocked on a full pipe would never
    // end.
    const std::string output = process.readAll(30);
    const std::optional<int> status = process.finish(30);
    // A child killed by a signal has no exit status, so that is ruled out before the status is
    // compared.
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        return std::nullopt;
    }
    // With exceptions turned off, bad JSON gives a discarded value. It contains no "streams", so
    // the next check turns it into none.
    const auto json = nlohmann::json::parse(output, nullptr, false);
    // Exactly one stream is accepted, so an export with an extra stream fails the test as well.
    if (!json.contains("streams") || json["streams"].size() != 1) {
        return std::nullopt;
    }
    const auto& stream = json["streams"][0];
    Probe result;
    result.codec = stream.value("codec_name", "");
    // ffprobe writes the sample rate, bit rate and duration as JSON strings but the channel count
    // as a number, hence the different defaults and conversions.
    result.sampleRate = std::stoi(stream.value("sample_rate", "0"));
    result.channels = stream.value("channels", 0);
    result.bitRate = decimal(stream.value("bit_rate", "0"));
    result.duration = decimal(stream.value("duration", "0"));
    return result;
}

struct Heard {
    QString text;
    std::optional<double> pitch;
    std::optional<double> wpm;
    float peak = 0;
};

// Decodes a whole recording at once and measures its loudest sample. The events from finish are
// appended to those from process, so that what the decoder reports only at the end of the input is
// in the text too.
Heard listen(const std::vector<float>& samples, double rate) {
    ToneDecoder decoder(rate);
    std::vector<DecoderEvent> events = decoder.process(samples);
    const std::vector<DecoderEvent> last = decoder.finish();
    events.insert(events.end(), last.begin(), last.end());
    float peak = 0;
    for (const float s : samples) {
        // The absolute value lets a negative half-wave count as much as a positive one.
        peak = std::max(peak, std::abs(s));
    }
    return {DecodedText::text(events), decoder.pitch(), decoder.wpm(), peak};
}

class AudioExportTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder. Each test gets a new
    // fixture and so an empty folder of its own.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }
    QString path(const QString& name) const { return m_folder.filePath(name); }
    QString folder() const { return m_folder.path(); }

    QTemporaryDir m_folder;
};

} // namespace

TEST(AudioExport, SettingsKeepThePitchAtFullVolume) {
    struct Case {
        SoundSettings user;
        SoundSettings expected;
    };
    // The user's volume and flag are both dropped: 0.1 with true becomes 1 with false. Pitches
    // outside 400 to 1000 end at the nearer bound, so 2000 gives 1000 and 300 gives 400.
    for (const Case& c : {Case{SoundSettings(600, 0.5, false), SoundSettings(600, 1, false)},
                          Case{SoundSettings(820, 0.1, true), SoundSettings(820, 1, false)},
                          Case{SoundSettings(2000, 0, true), SoundSettings(1000, 1, false)},
                          Case{SoundSettings(300, 1, false), SoundSettings(400, 1, false)}}) {
        EXPECT_EQ(AudioExport::settings(c.user), c.expected) << c.user.pitch();
    }
}

TEST(AudioExport, ThePartialFileIsAHiddenUniqueNameBesideTheTarget) {
    const QString target = QStringLiteral("/srv/shares/take.one.m4a");
    const QString first = AudioExport::partialURL(target);
    const QString second = AudioExport::partialURL(target);
    EXPECT_NE(first, second);
    for (const QString& partial : {first, second}) {
        const QFileInfo info(partial);
        EXPECT_EQ(info.path(), QStringLiteral("/srv/shares"));
        // Only the last suffix is split off, so "take.one.m4a" keeps its inner dot: ".take.one-",
        // a UUID, then ".partial.m4a". The name still ends in .m4a, which the muxer goes by.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\.take\\.one-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-"
                                              "[0-9a-f]{4}-[0-9a-f]{12}\\.partial\\.m4a$"))
                .match(info.fileName())
                .hasMatch())
            << partial.toStdString();
    }
    // A target without a folder gets its partial file in the current one.
    EXPECT_TRUE(
        AudioExport::partialURL(QStringLiteral("bare")).startsWith(QStringLiteral("./.bare-")));
}

TEST_F(AudioExportTest, AnEmptyTapeFailsAndWritesNothing) {
    int calls = 0;
    const auto result = AudioExport::writeM4A(SessionTape(), SoundSettings(), path("out.m4a"),
                                              [&](double) { ++calls; });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), Failure::emptyTape);
    // An empty tape is refused before any progress is reported.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(entries(folder()).isEmpty());
}

TEST_F(AudioExportTest, OneShortMarkIsOneSecondAndTheRestWithProgressEndingAtOne) {
    std::vector<double> progress;
    const auto result = AudioExport::writeM4A(oneMark(), SoundSettings(), path("one.m4a"),
                                              [&](double done) { progress.push_back(done); });
    ASSERT_TRUE(result.has_value()) << describe(result.error());
    // Progress comes after each second of 48000 frames and at the end. The 79070 frames make one
    // full second, reported as about 0.607, and a remainder of 31070, reported as exactly 1.
    EXPECT_EQ(progress, (std::vector<double>{48000.0 / 79070.0, 1.0}));
    EXPECT_EQ(entries(folder()), QStringList{QStringLiteral("one.m4a")});

    const std::optional<Probe> probed = probe(path("one.m4a"));
    ASSERT_TRUE(probed.has_value());
    EXPECT_EQ(probed->codec, "aac");
    EXPECT_EQ(probed->sampleRate, 48000);
    EXPECT_EQ(probed->channels, 1);
    // The encoder rounds the last packet; within a millisecond of 79 070 frames.
    EXPECT_NEAR(probed->duration, 79070.0 / 48000.0, 0.001);

    const std::optional<ReadAudio> read = readAudio(path("one.m4a"));
    ASSERT_TRUE(read.has_value());
    // Decoded whole frames: the priming is skipped, the last frame is padded.
    EXPECT_GE(read->samples.size(), 79070u - 64);
    // AAC codes 1024 samples to a frame. 79070 samples need 78 frames, or 79872 samples, which is
    // 802 over and within this bound.
    EXPECT_LE(read->samples.size(), 79070u + 1024);
}

// The muxer is told by the file's name that it writes an .m4a: FFmpeg has nothing to warn of
// (it said "extension is not .m4a nor .m4v" when given no name).
TEST_F(AudioExportTest, FfmpegHasNothingToWarnOfWhileWritingAnM4a) {
    // Must exist before the export starts, or messages logged while the file is opened would be
    // missed.
    const test::FfmpegLogCapture log;
    const auto result = AudioExport::writeM4A(oneMark(), SoundSettings(), path("one.m4a"));
    ASSERT_TRUE(result.has_value()) << describe(result.error());
    EXPECT_EQ(log.atOrAbove(AV_LOG_WARNING), std::vector<std::string>{});
}

TEST_F(AudioExportTest, DenseKeyingIsEncodedAtAbout128kbits) {
    const SessionTape tape = tapeOf(QStringLiteral("PARIS PARIS PARIS PARIS PARIS PARIS"), 30);
    ASSERT_TRUE(AudioExport::writeM4A(tape, SoundSettings(), path("paris.m4a")).has_value());
    const std::optional<Probe> probed = probe(path("paris.m4a"));
    ASSERT_TRUE(probed.has_value());
    EXPECT_EQ(probed->codec, "aac");
    EXPECT_EQ(probed->sampleRate, 48000);
    EXPECT_EQ(probed->channels, 1);
    // The encoder varies its rate with the material, so anything from 102400 to 153600 passes.
    EXPECT_NEAR(probed->bitRate, 128000, 128000 * 0.2);
    // The length comes from the renderer's own frame count, lead included, so this checks that
    // encoding neither drops nor adds sound. The cast avoids an integer division that would lose
    // the fraction.
    const double expected =
        static_cast<double>(OfflineRender::replayFrames(tape, AudioExport::lead, 48000)) / 48000;
    EXPECT_NEAR(probed->duration, expected, 0.001);
}

// The file decodes back to the text at the user's pitch and at full volume, whatever the
// live volume.
TEST_F(AudioExportTest, SosDecodesBackFromTheFile) {
    struct Case {
        SoundSettings settings;
        double pitch;
    };
    // The second case is almost silent and has the flag set, so it passes only if the export
    // ignores both.
    for (const Case& c :
         {Case{SoundSettings(600, 0.5, false), 600}, Case{SoundSettings(900, 0.05, true), 900}}) {
        SCOPED_TRACE(c.pitch);
        // Both cases use one name, so the second export also replaces the first.
        const QString target = path(QStringLiteral("sos.m4a"));
        ASSERT_TRUE(AudioExport::writeM4A(tapeOf(QStringLiteral("SOS"), 15), c.settings, target)
                        .has_value());
        const std::optional<ReadAudio> read = readAudio(target);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->codec, "aac");
        const Heard heard = listen(read->samples, read->sampleRate);
        // The expected text includes the space that closes the last word.
        EXPECT_EQ(heard.text, QStringLiteral("SOS "));
        ASSERT_TRUE(heard.pitch.has_value());
        EXPECT_NEAR(*heard.pitch, c.pitch, 10);
        ASSERT_TRUE(heard.wpm.has_value());
        EXPECT_NEAR(*heard.wpm, 15, 1);
        // The tone alone is at 0.5; a quiet or muted setting would leave it far below.
        EXPECT_GT(heard.peak, 0.4F);
    }
}

TEST_F(AudioExportTest, AnExistingFileIsReplaced) {
    const QString target = path(QStringLiteral("out.m4a"));
    ASSERT_TRUE(writeFile(target, "an older take"));
    ASSERT_TRUE(AudioExport::writeM4A(oneMark(), SoundSettings(), target).has_value());
    // An MP4 file opens with a four-byte box size followed by the box type "ftyp". Finding it at
    // offset 4 shows that the old text is gone.
    EXPECT_EQ(contents(target).mid(4, 4), QByteArray("ftyp"));
    EXPECT_EQ(entries(folder()), QStringList{QStringLiteral("out.m4a")});
}

TEST_F(AudioExportTest, AFolderThatCannotBeWrittenFailsAndLeavesNothing) {
    // Runs as root too: a path through a regular file cannot be created by anyone.
    ASSERT_TRUE(writeFile(path(QStringLiteral("plain")), "not a folder"));
    const auto result =
        AudioExport::writeM4A(oneMark(), SoundSettings(), path(QStringLiteral("plain/out.m4a")));
    ASSERT_FALSE(result.has_value());
    // The error must be the one for creating the file, which shows that the export stopped before
    // encoding.
    EXPECT_EQ(result.error(), Failure::create);
    EXPECT_EQ(entries(folder()), QStringList{QStringLiteral("plain")});
    EXPECT_EQ(contents(path(QStringLiteral("plain"))), QByteArray("not a folder"));
}

TEST_F(AudioExportTest, AFailedMoveRemovesTheScratchFile) {
    // A folder stands where the file should go: the finished file cannot replace it.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("out.m4a")));
    const auto result = AudioExport::writeM4A(oneMark(), SoundSettings(), path("out.m4a"));
    ASSERT_FALSE(result.has_value());
    // Encoding succeeds here and only the last step fails, so a complete partial file exists by
    // then and has to be removed.
    EXPECT_EQ(result.error(), Failure::move);
    EXPECT_EQ(entries(folder()), QStringList{QStringLiteral("out.m4a")});
    EXPECT_TRUE(QFileInfo(path("out.m4a")).isDir());
}

using test::FileSizeLimit;

TEST_F(AudioExportTest, AWriteFailingHalfwayLeavesTheOldFileAndNoScratch) {
    const QString target = path(QStringLiteral("out.m4a"));
    ASSERT_TRUE(writeFile(target, "an older take"));
    // About 40 s of dense keying, some 600 kB: well past the writer's buffer and the limit.
    QStringList words;
    words.fill(QStringLiteral("PARIS"), 20);
    const SessionTape tape = tapeOf(words.join(QLatin1Char(' ')), 30);
    std::vector<double> progress;
    // Declared outside the block so it can be checked after the limit is lifted. It starts as a
    // success, so the check for failure below depends on the export's own answer.
    std::expected<void, Failure> result;
    {
        // At 128 kbit/s a second takes about 16000 bytes, so 65536 bytes are reached after roughly
        // four of the forty seconds. The limit lasts only for this block, and the checks below run
        // without it.
        const FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.active());
        result = AudioExport::writeM4A(tape, SoundSettings(), target,
                                       [&](double done) { progress.push_back(done); });
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), Failure::write);
    EXPECT_FALSE(progress.empty()); // it failed in the middle, not at the start
    // A final 1.0 would claim a finished export.
    EXPECT_LT(progress.back(), 1.0);
    // The old take survives because encoding goes to the partial file, which replaces the target
    // only once it is complete.
    EXPECT_EQ(contents(target), QByteArray("an older take"));
    EXPECT_EQ(entries(folder()), QStringList{QStringLiteral("out.m4a")});
}
