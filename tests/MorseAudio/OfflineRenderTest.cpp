/*
 * Checks offline renders frame by frame, in three groups: timelines rendered to one array, tapes
 * turned into lists of timed cues, and tapes rendered in chunks to a sink. Expected samples come
 * from a SoundCore stepped by hand, or from the same tape rendered with another chunk size, so
 * they are compared exactly and not within a tolerance. One test closes the loop by decoding a
 * rendered text back from its sound.
 */
#include "MorseAudio/OfflineRender.h"

#include "MorseAudio/SoundCore.h"
#include "MorseAudio/ToneDecoder.h"
#include "MorseCore/DecodedText.h"
#include "MorseCore/Encoder.h"
#include "MorseCore/TapeLog.h"
#include "Support/OfflineRenderPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <expected>
#include <limits>
#include <vector>

using namespace kestrune;

namespace {

using Action = OfflineRender::Action;
using Cue = OfflineRender::Cue;

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

SessionTape tapeOf(std::vector<SessionTape::Mark> marks) {
    SessionTape tape;
    tape.marks = std::move(marks);
    return tape;
}

// Joins the chunks into one array and, if asked, notes the size of each. `sizes` is appended to,
// so a caller that uses it again must clear it first.
std::vector<float> renderAll(const SessionTape& tape, double rate, double lead, std::int64_t chunk,
                             std::vector<std::size_t>* sizes = nullptr) {
    std::vector<float> samples;
    const bool taken = OfflineRender::renderChunks(
        tape, SoundSettings(), rate, lead, chunk, [&](std::span<const float> block) {
            samples.insert(samples.end(), block.begin(), block.end());
            if (sizes != nullptr) {
                sizes->push_back(block.size());
            }
            // True asks for the next chunk. As no chunk is refused, the render as a whole must
            // report true.
            return true;
        });
    EXPECT_TRUE(taken);
    return samples;
}

// Silence is exact zeros, so the first sample that differs from zero is the first sound. With
// none, the result is samples.size(), which no expected frame equals. `from` must not lie past the
// end.
std::size_t firstSound(const std::vector<float>& samples, std::size_t from = 0) {
    const auto it = std::find_if(samples.begin() + static_cast<std::ptrdiff_t>(from), samples.end(),
                                 [](float s) { return s != 0; });
    return static_cast<std::size_t>(it - samples.begin());
}

} // namespace

// MARK: Timeline renders

struct TimelineLengthCase {
    const char* name;
    double duration;
    double rate;
    // The duration and a tail of 0.3 s, rounded up to whole frames; zero where the length or the
    // rate cannot be used.
    std::size_t expected;
};

class TimelineRenderLength : public ::testing::TestWithParam<TimelineLengthCase> {};

TEST_P(TimelineRenderLength, IsTheTimelineAndTheTailInSilence) {
    const TimelineLengthCase& c = GetParam();
    // Without marks nothing is keyed, so what is rendered must be silent to the last sample.
    MorseTimeline timeline;
    timeline.duration = c.duration;
    const std::vector<float> samples = OfflineRender::render(timeline, SoundSettings(), c.rate);
    EXPECT_EQ(samples.size(), c.expected);
    EXPECT_TRUE(std::ranges::all_of(samples, [](float s) { return s == 0; }));
}

// For "fractionalFrame" 0.30001 s at 48 kHz is 14400.48 frames, hence 14401. For "negativeLength"
// the tail leaves -0.7 s, which is no length, so the array is empty. For "tooLongForOneArray" the
// sum is about 4.8e13 frames, and the render returns nothing instead of trying to allocate them.
INSTANTIATE_TEST_SUITE_P(OfflineRender, TimelineRenderLength,
                         ::testing::Values(TimelineLengthCase{"empty48k", 0, 48000, 14400},
                                           TimelineLengthCase{"empty44k", 0, 44100, 13230},
                                           TimelineLengthCase{"roundsUp", 0.1, 48000, 19200},
                                           TimelineLengthCase{"fractionalFrame", 0.00001, 48000,
                                                              14401},
                                           TimelineLengthCase{"zeroRate", 0, 0, 0},
                                           TimelineLengthCase{"negativeRate", 0, -48000, 0},
                                           TimelineLengthCase{"nanRate", 0, notANumber, 0},
                                           TimelineLengthCase{"infiniteRate", 0, inf, 0},
                                           TimelineLengthCase{"nanDuration", notANumber, 48000, 0},
                                           TimelineLengthCase{"infiniteDuration", inf, 48000, 0},
                                           TimelineLengthCase{"negativeLength", -1, 48000, 0},
                                           TimelineLengthCase{"tooLongForOneArray", 1e9, 48000, 0}),
                         [](const auto& info) { return info.param.name; });

// The render must equal a core stepped by hand with the key switched exactly on each mark's
// frames, however the frames between are cut into buffers.
TEST(OfflineRender, TimelineRenderIsTheCoreKeyedOnExactFrames) {
    MorseTimeline timeline;
    // The second mark starts between frames: 0.2003 s is frame 9614.4 at 48 kHz and 4416.6 at
    // 22.05 kHz, so rounding goes down in one case and up in the other. The third ends with the
    // timeline, which leaves its release to the tail.
    timeline.marks = {{0.1, 0.05}, {0.2003, 0.0417}, {0.3, 0.1}};
    timeline.duration = 0.4;
    const SoundSettings settings(700, 0.8, false);
    for (const double rate : {48000.0, 44100.0, 22050.0}) {
        SCOPED_TRACE(rate);
        const std::vector<float> rendered = OfflineRender::render(timeline, settings, rate);
        const auto total = static_cast<std::size_t>(std::ceil((0.4 + 0.3) * rate));
        ASSERT_EQ(rendered.size(), total);

        SoundCore core;
        core.apply(settings);
        std::vector<float> expected(total);
        std::size_t position = 0;
        // The core takes a key change between two calls of render(), so each edge needs a render
        // that stops exactly on its frame. The limit of 1000 only cuts longer stretches into
        // buffers; a frame already reached renders nothing.
        const auto renderTo = [&](std::size_t frame) {
            while (position < frame) {
                const std::size_t n = std::min<std::size_t>(frame - position, 1000);
                core.render(expected.data() + position, static_cast<int>(n), rate);
                position += n;
            }
        };
        for (const TimedMark& mark : timeline.marks) {
            renderTo(static_cast<std::size_t>(std::round(mark.start * rate)));
            core.keyDown();
            // The end is rounded from its own time, not from the rounded start plus a length, so
            // the two roundings do not add up.
            renderTo(static_cast<std::size_t>(std::round(mark.end() * rate)));
            core.keyUp();
        }
        // Renders the last release and the tail, so that both arrays have the same length.
        renderTo(total);
        EXPECT_EQ(rendered, expected);

        // Nothing sounds before the first press; the press click starts on its frame.
        const auto press = static_cast<std::size_t>(std::round(0.1 * rate));
        EXPECT_EQ(firstSound(rendered), press);
    }
}

TEST(OfflineRender, HostileMarksAreKeyedWithinTheRender) {
    MorseTimeline timeline;
    // A start that is not a number, one before the render, and a mark that never ends.
    timeline.marks = {{notANumber, 0.05}, {-3, 0.1}, {0.2, inf}};
    timeline.duration = 0.3;
    const std::vector<float> samples = OfflineRender::render(timeline, SoundSettings(), 48000);
    // The length comes from the duration alone, (0.3 + 0.3) * 48000, however long the last mark
    // claims to be.
    ASSERT_EQ(samples.size(), 28800u);
    // Sound on frame 0 shows that a mark without a usable start is keyed at the beginning, not
    // dropped.
    EXPECT_EQ(firstSound(samples), 0u);
    EXPECT_TRUE(std::ranges::all_of(samples, [](float s) { return std::isfinite(s); }));
}

// Text to timeline to sound and back: the loop later checks rely on.
TEST(OfflineRender, SosAtFifteenWpmDecodesBack) {
    const MorseTimeline timeline = Encoder::timeline(QStringLiteral("SOS"), MorseTiming(15));
    for (const double rate : {48000.0, 44100.0}) {
        SCOPED_TRACE(rate);
        const std::vector<float> samples =
            OfflineRender::render(timeline, SoundSettings(600, 0.5, false), rate);
        ToneDecoder decoder(rate);
        std::vector<DecoderEvent> events = decoder.process(samples);
        // finish() gives the events the decoder still holds when the samples run out, so they
        // belong after those of process(). The space at the end of the expected text closes the
        // word.
        const std::vector<DecoderEvent> last = decoder.finish();
        events.insert(events.end(), last.begin(), last.end());
        EXPECT_EQ(DecodedText::text(events), QStringLiteral("SOS "));
        ASSERT_TRUE(decoder.pitch().has_value());
        EXPECT_NEAR(*decoder.pitch(), 600, 10);
        ASSERT_TRUE(decoder.wpm().has_value());
        EXPECT_NEAR(*decoder.wpm(), 15, 1);
    }
}

// MARK: Scores

struct ScoreCase {
    const char* name;
    std::vector<SessionTape::Mark> marks;
    // Seconds before the first mark. Negative and not-a-number leads count as zero.
    double lead;
    std::vector<Cue> expected;
};

class TapeScore : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(TapeScore, ReplaysKeyTicksAndMotor) {
    const ScoreCase& c = GetParam();
    // The lists are compared whole, so the order of cues at the same time counts as well: key
    // down, tick, then the motor if it has to start.
    EXPECT_EQ(OfflineRender::score(tapeOf(c.marks), c.lead), c.expected);
}

namespace {

// How long the motor keeps running after a key up before its off cue.
constexpr double runOn = TapeLog::runOn;

// The cues of a mark that begins while the motor is still running, hence none for the motor. In
// "twoMarksRebased" the key is up from 0.35 to 0.75, which is shorter than the run-on. In
// "longPause" it is up for 1.9 s, so the motor goes off and on again and the cues are written out.
std::vector<Cue> markAt(double down, double up) {
    return {{down, Action::makeKeyDown()}, {down, Action::makeTick()}, {up, Action::makeKeyUp()}};
}

// Keeps the order of the parts and does not sort by time, so they must be given in playing order.
std::vector<Cue> join(std::initializer_list<std::vector<Cue>> parts) {
    std::vector<Cue> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

const Cue motorOn(double at) {
    return {at, Action::makeMotor(true)};
}
const Cue motorOff(double at) {
    return {at, Action::makeMotor(false)};
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    OfflineRender, TapeScore,
    ::testing::Values(
        ScoreCase{"empty", {}, 0.25, {}},
        ScoreCase{"oneMark",
                  {{0, 0.1, true}},
                  0.25,
                  {{0.25, Action::makeKeyDown()},
                   {0.25, Action::makeTick()},
                   motorOn(0.25),
                   {0.25 + 0.1, Action::makeKeyUp()},
                   motorOff(0.25 + 0.1 + runOn)}},
        // Rebased: a tape that begins late plays from the lead all the same.
        ScoreCase{"twoMarksRebased",
                  {{3.0, 0.1, false}, {3.5, 0.1, false}},
                  0.25,
                  join({{{0.25, Action::makeKeyDown()}, {0.25, Action::makeTick()}},
                        {motorOn(0.25), {0.25 + 0.1, Action::makeKeyUp()}},
                        markAt(0.75, 0.75 + 0.1),
                        {motorOff(0.75 + 0.1 + runOn)}})},
        // A pause longer than the run-on stops the motor until the next mark.
        ScoreCase{"longPause",
                  {{0, 0.1, true}, {2.0, 0.1, true}},
                  0,
                  join({{{0, Action::makeKeyDown()}, {0, Action::makeTick()}},
                        {motorOn(0), {0.1, Action::makeKeyUp()}, motorOff(0.1 + runOn)},
                        {{2.0, Action::makeKeyDown()}, {2.0, Action::makeTick()}},
                        {motorOn(2.0), {2.1, Action::makeKeyUp()}, motorOff(2.1 + runOn)}})},
        ScoreCase{"negativeLeadIsZero",
                  {{0, 0.05, true}},
                  -2,
                  {{0, Action::makeKeyDown()},
                   {0, Action::makeTick()},
                   motorOn(0),
                   {0.05, Action::makeKeyUp()},
                   motorOff(0.05 + runOn)}},
        ScoreCase{"nanLeadIsZero",
                  {{0, 0.05, true}},
                  notANumber,
                  {{0, Action::makeKeyDown()},
                   {0, Action::makeTick()},
                   motorOn(0),
                   {0.05, Action::makeKeyUp()},
                   motorOff(0.05 + runOn)}}),
    [](const auto& info) { return info.param.name; });

// MARK: Chunked renders

TEST(OfflineRender, ChunksAreTheRequestedSizeButTheLast) {
    const SessionTape tape = tapeOf({{0, 0.1, true}});
    // The lead and the mark take 0.35 s, or 16800 frames. The rest is what the replay renders
    // after the key up.
    EXPECT_EQ(OfflineRender::replayFrames(tape, 0.25, 48000), 79070);

    std::vector<std::size_t> sizes;
    const std::vector<float> reference = renderAll(tape, 48000, 0.25, 48000, &sizes);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{48000, 31070}));

    // The cut into chunks changes nothing in the samples.
    for (const std::int64_t chunk : {std::int64_t{0}, std::int64_t{1}, std::int64_t{127},
                                     std::int64_t{1000}, std::int64_t{1'000'000}}) {
        SCOPED_TRACE(chunk);
        sizes.clear();
        EXPECT_EQ(renderAll(tape, 48000, 0.25, chunk, &sizes), reference);
        // A chunk below one frame counts as one, and a chunk longer than the render gives a single
        // block of 79070. With 127 there are 622 full blocks, 78994 frames, and a last one of 76.
        const std::size_t size =
            static_cast<std::size_t>(std::clamp<std::int64_t>(chunk, 1, 79070));
        // Must stop the test here: end() - 1 and back() below are undefined on an empty vector.
        ASSERT_FALSE(sizes.empty());
        EXPECT_TRUE(
            std::all_of(sizes.begin(), sizes.end() - 1, [&](std::size_t s) { return s == size; }));
        EXPECT_EQ(sizes.back(), 79070 - (sizes.size() - 1) * size);
    }
}

TEST(OfflineRender, KeyEdgesFallOnTheirExactFrames) {
    // Marks at 0 and 0.5 in the rebased tape, after a lead of 0.25 s.
    const std::vector<float> samples =
        renderAll(tapeOf({{2, 0.1, true}, {2.5, 0.1, true}}), 48000, 0.25, 48000);
    // The lead alone: 0.25 * 48000. The tape's own start at 2 s adds nothing, and the second press
    // comes 0.5 s or 24000 frames later.
    EXPECT_EQ(firstSound(samples), 12000u);
    // Silence after the first mark's release click, up to the second press on frame 36000.
    EXPECT_EQ(firstSound(samples, 20000), 36000u);
}

TEST(OfflineRender, TheSinksFirstErrorEndsTheRender) {
    // The sink's error type is the caller's own; renderBlocks() hands its value back unchanged.
    enum class Stop { full };
    int calls = 0;
    const auto result =
        OfflineRender::renderBlocks(tapeOf({{0, 0.1, true}}), SoundSettings(), 48000, 0.25, 10000,
                                    [&](std::span<const float>) -> std::expected<void, Stop> {
                                        // Blocks of 10000 would take eight calls for this tape's
                                        // 79070 frames. The error on the second must leave the
                                        // count at two.
                                        if (++calls == 2) {
                                            return std::unexpected(Stop::full);
                                        }
                                        return {};
                                    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), Stop::full);
    EXPECT_EQ(calls, 2);
}

TEST(OfflineRender, AnUnusableRateRendersNothing) {
    // These rates give no usable frame count. Rendering nothing is a success, since the sink never
    // refused a block, and the sink must not be called even with an empty one.
    for (const double rate : {0.0, -1.0, notANumber, inf}) {
        int calls = 0;
        const auto result = OfflineRender::renderBlocks(
            tapeOf({{0, 0.1, true}}), SoundSettings(), rate, 0.25, 48000,
            [&](std::span<const float>) -> std::expected<void, int> {
                ++calls;
                return {};
            });
        EXPECT_TRUE(result.has_value());
        EXPECT_EQ(calls, 0) << rate;
    }
}
