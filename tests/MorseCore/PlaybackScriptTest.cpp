/*
 * Checks how a Morse timeline and its labels become a time-ordered list of playback events. A case
 * feeds PlaybackScript::events and compares the readable steps that playbackSteps makes of the
 * result: key down, key up, print and word gap, each with its time. Separate tests cover the
 * labels taken from a timeline and the duration of a list of events.
 */
#include "MorseCore/PlaybackScript.h"

#include "MorseCore/Encoder.h"
#include "Support/CorePrinters.h"
#include "Support/PlaybackPrinters.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace kestrune;

namespace {

using Steps = std::vector<std::string>;

// At the default 20 words per minute one unit is 1.2 / 20 = 0.06 s, which is where the times in
// most cases come from.
MorseTimeline timelineOf(const char* text, double wpm = 20) {
    return Encoder::timeline(QString::fromUtf8(text), MorseTiming(wpm));
}

std::vector<QString> labelsOf(std::initializer_list<const char*> texts) {
    std::vector<QString> labels;
    for (const char* text : texts) {
        labels.push_back(QString::fromUtf8(text));
    }
    return labels;
}

// The event and its input carry the same time; the duration tests vary nothing else.
PlaybackEvent eventAt(double at) {
    return {at, InstrumentInput::makeMachineDown(at)};
}

} // namespace

struct ScriptCase {
    const char* name;
    friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }
    MorseTimeline timeline;
    std::vector<QString> labels;
    // Shifts the whole timeline: with a start of 10, a mark at 0.48 goes down at 10.48.
    double start;
    // When false, the print step is expected to be marked as held.
    bool shown;
    // Passed separately from the timeline, which is already laid out. It sets the one-unit wait
    // between a glyph's end and its print: at 10 words per minute an E ending at 0.12 prints at
    // 0.24. For a speed of 0 the expected wait is 0.06 s, as at 20.
    MorseTiming timing;
    Steps steps;
};

class PlaybackScriptEvents : public testing::TestWithParam<ScriptCase> {};

// Equal times need a fixed rank: a print at 0.12 comes before the key down at 0.12, and a word gap
// at 10.48 before the key down at 10.48.
TEST_P(PlaybackScriptEvents, ComeInTimeThenRankOrder) {
    const ScriptCase& c = GetParam();
    EXPECT_EQ(
        playbackSteps(PlaybackScript::events(c.timeline, c.labels, c.start, c.shown, c.timing)),
        c.steps);
}

// A glyph whose print falls exactly on the next mark's start (a hand-built timeline).
MorseTimeline tightTimeline() {
    MorseTimeline timeline;
    // Marks hold a start and a length, glyphs a start and an end. The first glyph ends at 0.06 and
    // prints one unit of 0.06 s later, at 0.12.
    timeline.marks = {{0, 0.06}, {0.12, 0.06}};
    timeline.glyphs = {{MorseGlyph::character("E"), 0, 0.06, true},
                       {MorseGlyph::character("E"), 0.12, 0.18, false}};
    timeline.duration = 0.18;
    return timeline;
}

// In missingLabel there are two glyphs but one label, so the second print falls back to the
// glyph's own name, SK.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackScriptEvents,
    testing::Values(
        // The word gap falls on the second mark's start and comes before it.
        ScriptCase{"twoWords", timelineOf("E E"), labelsOf({"E", "E"}), 10, true, MorseTiming(20),
                   Steps{"down 10.000000", "up 10.060000", "print E 10.120000", "gap 10.480000",
                         "down 10.480000", "up 10.540000", "print E 10.600000"}},
        ScriptCase{"printBeforeTheNextMark", tightTimeline(), labelsOf({"a", "b"}), 0, true,
                   MorseTiming(20),
                   Steps{"down 0.000000", "up 0.060000", "print a 0.120000", "down 0.120000",
                         "up 0.180000", "print b 0.240000"}},
        ScriptCase{"held", timelineOf("T"), labelsOf({"T"}), 1, false, MorseTiming(20),
                   Steps{"down 1.000000", "up 1.180000", "print T 1.240000 held"}},
        // One unit is of the character speed; the slower overall speed plays no part.
        ScriptCase{"farnsworthIgnored", timelineOf("E", 10), labelsOf({"E"}), 0, true,
                   MorseTiming(10, 5), Steps{"down 0.000000", "up 0.120000", "print E 0.240000"}},
        ScriptCase{"unusableSpeed", timelineOf("E"), labelsOf({"E"}), 0, true, MorseTiming(0),
                   Steps{"down 0.000000", "up 0.060000", "print E 0.120000"}},
        ScriptCase{"missingLabel", timelineOf("E <SK>"), labelsOf({"x"}), 0, true, MorseTiming(20),
                   Steps{"down 0.000000", "up 0.060000", "print x 0.120000", "gap 0.480000",
                         "down 0.480000", "up 0.540000", "down 0.600000", "up 0.660000",
                         "down 0.720000", "up 0.780000", "down 0.840000", "up 1.020000",
                         "down 1.080000", "up 1.140000", "down 1.200000", "up 1.380000",
                         "print SK 1.440000"}},
        ScriptCase{"empty", MorseTimeline(), {}, 0, true, MorseTiming(20), Steps{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlaybackScriptTapeLabels, NameEachGlyphAsPrinted) {
    EXPECT_EQ(PlaybackScript::tapeLabels(timelineOf("<SK>")), labelsOf({"SK"}));
    EXPECT_EQ(PlaybackScript::tapeLabels(timelineOf("A")), labelsOf({"A"}));
    EXPECT_EQ(PlaybackScript::tapeLabels(timelineOf("a <HH>")), labelsOf({"A", "HH"}));

    // A glyph that is not known is labelled "?", the same as a real question mark.
    MorseTimeline unknown;
    unknown.glyphs = {{std::nullopt, 0, 0.1, true}, {MorseGlyph::character("?"), 0.3, 0.9, false}};
    EXPECT_EQ(PlaybackScript::tapeLabels(unknown), labelsOf({"?", "?"}));
    EXPECT_TRUE(PlaybackScript::tapeLabels(MorseTimeline()).empty());
}

TEST(PlaybackScriptDuration, IsTheLatestTimeMinusTheEarliest) {
    EXPECT_NEAR(PlaybackScript::duration({eventAt(10), eventAt(10.06), eventAt(10.12)}), 0.12,
                1e-12);
    EXPECT_NEAR(PlaybackScript::duration({eventAt(10.12), eventAt(10), eventAt(10.06)}), 0.12,
                1e-12)
        << "order does not matter";
    EXPECT_EQ(PlaybackScript::duration({}), 0);
    EXPECT_EQ(PlaybackScript::duration({eventAt(3)}), 0);

    // Times that are not finite must not leak into the result: the NaN is passed over, leaving 2 -
    // 1 = 1, and two infinities, whose difference would be NaN, give 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(PlaybackScript::duration({eventAt(1), eventAt(nan), eventAt(2)}), 1);
    EXPECT_EQ(PlaybackScript::duration({eventAt(nan)}), 0);
    EXPECT_EQ(PlaybackScript::duration({eventAt(inf), eventAt(inf)}), 0);
}
