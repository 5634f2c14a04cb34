/*
 * Checks the operations on a SessionTape: building one from a typed text, rebasing, playback
 * events, the hand's unit, shortened pauses, chunks, prefixes and the replayed paper. Tapes are
 * written out by hand through small builders, or made by the encoder, and the results are compared
 * as whole values or as printed steps. Letters and word starts refer to marks by index, so many
 * cases ask whether those indices still fit once marks are moved, cut or dropped. Damaged tapes,
 * first written out and then drawn from a seeded generator, check that bad times and indices
 * neither lose a mark nor upset the order. The last test closes the circle: a typed text goes
 * through the instrument model, and its tape is replayed into a second model.
 */
#include "MorseCore/Encoder.h"
#include "MorseCore/InstrumentModel.h"
#include "MorseCore/InstrumentSettings.h"
#include "MorseCore/KeyingMode.h"
#include "MorseCore/PlaybackScript.h"
#include "MorseCore/SessionTape.h"
#include "MorseCore/SplitMix64.h"
#include "Support/CorePrinters.h"
#include "Support/KeyerPrinters.h"
#include "Support/PlaybackPrinters.h"
#include "Support/SessionTapePrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace kestrune;

namespace {

using Mark = SessionTape::Mark;
using Letter = SessionTape::Letter;
using Steps = std::vector<std::string>;

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// The largest index there is: adding even 1 to it overflows, so range checks that add first and
// count instead of subtracting are caught out.
constexpr qsizetype huge = std::numeric_limits<qsizetype>::max();

// The third field is `machine`, so false makes this a mark keyed by hand; the marks of a typed
// text carry true.
Mark hand(double start, double duration) {
    return {start, duration, false};
}

// Leaves `origin` and `pendingFirst` as a new tape has them; a test that needs an origin assigns
// it afterwards.
SessionTape tapeOf(std::vector<Mark> marks, std::vector<Letter> letters = {},
                   std::vector<qsizetype> wordStarts = {}, bool truncated = false) {
    SessionTape tape;
    tape.marks = std::move(marks);
    tape.letters = std::move(letters);
    tape.wordStarts = std::move(wordStarts);
    tape.truncated = truncated;
    return tape;
}

// Marks of `duration` s, one every `step` s.
std::vector<Mark> evenMarks(int count, double step, double duration = 0.05) {
    std::vector<Mark> marks;
    for (int i = 0; i < count; ++i) {
        // Each start is a product and not a running sum, so rounding does not pile up over a long
        // tape.
        marks.push_back(hand(i * step, duration));
    }
    return marks;
}

// The tolerance takes up the rounding that sums of decimal fractions such as 0.1 leave. A wrong
// size ends only this helper, before it can index past the end; the calling test goes on.
void expectStarts(const SessionTape& tape, const std::vector<double>& expected) {
    ASSERT_EQ(tape.marks.size(), expected.size()) << testing::PrintToString(tape);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(tape.marks[i].start, expected[i], 1e-9) << "mark " << i;
    }
}

std::vector<QString> labelsOf(std::initializer_list<const char*> texts) {
    std::vector<QString> labels;
    for (const char* text : texts) {
        labels.push_back(QString::fromUtf8(text));
    }
    return labels;
}

} // namespace

// ---- a tape from a typed text

struct FromTimelineCase {
    // Also becomes the last part of the test's name through the lambda at the end of the
    // instantiation, so it must be unique in its suite and made of characters that GoogleTest
    // accepts there.
    const char* name;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const FromTimelineCase& c, std::ostream* os) { *os << c.name; }
    const char* text;
    // One label per glyph, in order; the list may be shorter than the glyphs, and then the rest
    // get a text of their own.
    std::vector<QString> labels;
    std::vector<Letter> letters;
    // Indices of marks, not of letters, and the first word is not listed.
    std::vector<qsizetype> wordStarts;
};

class SessionTapeFromTimeline : public testing::TestWithParam<FromTimelineCase> {};

TEST_P(SessionTapeFromTimeline, MakesMachineMarksLettersAndWordStarts) {
    const FromTimelineCase& c = GetParam();
    // The expected marks are read back from this same timeline, so the speed chosen here does not
    // affect the cases.
    const MorseTimeline timeline = Encoder::timeline(QString::fromUtf8(c.text), MorseTiming(20));
    const SessionTape tape(timeline, c.labels);

    ASSERT_EQ(tape.marks.size(), timeline.marks.size());
    for (std::size_t i = 0; i < timeline.marks.size(); ++i) {
        // Compared exactly, without a tolerance: the constructor has to carry the times over
        // unchanged and only set the machine flag.
        EXPECT_EQ(tape.marks[i], (Mark{timeline.marks[i].start, timeline.marks[i].duration, true}));
    }
    EXPECT_EQ(tape.letters, c.letters);
    EXPECT_EQ(tape.wordStarts, c.wordStarts);
    EXPECT_FALSE(tape.truncated);
    EXPECT_FALSE(tape.origin);
    EXPECT_TRUE(tape.pendingFirst.empty());
}

// A letter is its text, the index of its first mark and its number of marks. In "AB C" the A takes
// marks 0 and 1, the B marks 2 to 5 and the C marks 6 to 9, so the second word starts at mark 6. A
// prosign is one letter: <SK> takes six marks under a single label.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionTapeFromTimeline,
    testing::Values(
        FromTimelineCase{
            "twoWords", "E E", labelsOf({"E", "E"}), {{"E", 0, 1, false}, {"E", 1, 1, false}}, {1}},
        FromTimelineCase{"oneWord",
                         "SOS",
                         labelsOf({"S", "O", "S"}),
                         {{"S", 0, 3, false}, {"O", 3, 3, false}, {"S", 6, 3, false}},
                         {}},
        FromTimelineCase{"labelsAreKept",
                         "AB C",
                         labelsOf({"x", "y", "z"}),
                         {{"x", 0, 2, false}, {"y", 2, 4, false}, {"z", 6, 4, false}},
                         {6}},
        FromTimelineCase{"prosign",
                         "<SK> K",
                         labelsOf({"SK", "K"}),
                         {{"SK", 0, 6, false}, {"K", 6, 3, false}},
                         {6}},
        // A caller that passes too few labels gets the glyphs' own printed forms.
        FromTimelineCase{"missingLabels",
                         "E <SK>",
                         labelsOf({"e"}),
                         {{"e", 0, 1, false}, {"SK", 1, 6, false}},
                         {1}},
        FromTimelineCase{"empty", "", {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The plain tests that share a suite name with a parameterized one do not use its fixture; the
// instantiated cases are registered apart, with the prefix "Cases/".
TEST(SessionTapeFromTimeline, GlyphWithoutMarksRecordsNothingAndLaterGlyphsStillFindTheirs) {
    MorseTimeline timeline;
    timeline.marks = {{0, 0.06}, {0.48, 0.06}};
    // Labels go by glyph and not by recorded letter: the skipped T uses up the second label, so
    // the last glyph still gets "E". Its letter begins at mark 1, as the T took no mark, and its
    // true flag makes 1 a word start.
    timeline.glyphs = {
        {MorseGlyph::character("E"), 0, 0.06, true},
        {MorseGlyph::character("T"), 0.2, 0.3, false}, // spans no mark
        {MorseGlyph::character("E"), 0.48, 0.54, true},
    };
    const SessionTape tape(timeline, labelsOf({"E", "T", "E"}));
    EXPECT_EQ(tape.letters, (std::vector<Letter>{{"E", 0, 1, false}, {"E", 1, 1, false}}));
    EXPECT_EQ(tape.wordStarts, (std::vector<qsizetype>{1}));
}

// The glyph is flagged as starting a word and its mark lies at 0.5 s, yet nothing is recorded:
// what counts is the index 0, not the time.
TEST(SessionTapeFromTimeline, FirstGlyphNeverStartsAWordNorDoesMarkZero) {
    MorseTimeline timeline;
    timeline.marks = {{0.5, 0.06}};
    timeline.glyphs = {{MorseGlyph::character("E"), 0.5, 0.56, true}};
    EXPECT_TRUE(SessionTape(timeline, labelsOf({"E"})).wordStarts.empty());
}

// ---- rebasing and the bare timeline

TEST(SessionTapeRebased, MovesTheFirstMarkToZeroAndTheOriginWithIt) {
    // The first start, 2, is taken off each mark and added to the origin, so origin plus start
    // stays the same: 100 + 2.5 before and 102 + 0.5 after. Letters and word starts are indices
    // and need no change.
    SessionTape tape = tapeOf({hand(2, 0.1), hand(2.5, 0.2)}, {{"I", 0, 2, false}}, {1});
    tape.origin = 100;
    const SessionTape rebased = tape.rebased();
    expectStarts(rebased, {0, 0.5});
    EXPECT_EQ(rebased.letters, tape.letters);
    EXPECT_EQ(rebased.wordStarts, tape.wordStarts);
    EXPECT_EQ(rebased.origin, std::optional<double>(102));
    EXPECT_EQ(tape.marks[0].start, 2) << "the tape itself is unchanged";

    SessionTape atZero = tapeOf({hand(0, 0.1)});
    atZero.origin = 7;
    EXPECT_EQ(atZero.rebased(), atZero);
    EXPECT_EQ(atZero.rebased().origin, std::optional<double>(7));
    // An empty tape has no first mark to measure from and must come back as it is.
    EXPECT_EQ(SessionTape().rebased(), SessionTape());
}

// The first mark ends at 0.5 and the second, which starts later, at 0.3, so the duration has to be
// a maximum over all ends. The letter does not come back as a glyph: the result carries times
// alone.
TEST(SessionTapeTimeline, HoldsTheMarksAndTheTapesDuration) {
    const SessionTape tape = tapeOf({hand(0, 0.5), hand(0.2, 0.1)}, {{"A", 0, 2, false}});
    const MorseTimeline timeline = tape.timeline();
    EXPECT_EQ(timeline.marks, (std::vector<TimedMark>{{0, 0.5}, {0.2, 0.1}}));
    EXPECT_TRUE(timeline.glyphs.empty());
    EXPECT_EQ(timeline.duration, 0.5) << "the latest end, not the last mark's";
}

// ---- the playback script of a tape

struct TapeEventsCase {
    const char* name;
    friend void PrintTo(const TapeEventsCase& c, std::ostream* os) { *os << c.name; }
    SessionTape tape;
    // The playback time at which the tape's zero falls; it is added to the time of each event.
    double start;
    Steps steps;
};

class SessionTapeEvents : public testing::TestWithParam<TapeEventsCase> {};

// The steps are compared as text with six decimals, which hides rounding in the sums but still
// shows the 1 ms between a release and its print.
TEST_P(SessionTapeEvents, ComeInTimeThenRankOrder) {
    const TapeEventsCase& c = GetParam();
    EXPECT_EQ(playbackSteps(c.tape.events(c.start)), c.steps);
}

// A letter prints 1 ms after its last mark ends, or when the next mark begins if that is sooner:
// 10.06 + 0.001 gives 10.061, but a mark at 10.0605 pulls the print forward to 10.0605. At one
// instant the order is up, print, gap, down, so a letter is closed before the next mark opens. A
// mark of no length still goes down before it comes up.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionTapeEvents,
    testing::Values(
        TapeEventsCase{"oneLetter",
                       tapeOf({hand(0, 0.06)}, {{"E", 0, 1, false}}),
                       10,
                       {"down 10.000000", "up 10.060000", "print E 10.061000"}},
        // The next mark begins sooner than the print delay: the letter prints as it begins.
        TapeEventsCase{
            "nextMarkSooner",
            tapeOf({hand(0, 0.06), hand(0.0605, 0.06)}, {{"E", 0, 1, false}, {"E", 1, 1, false}}),
            10,
            {"down 10.000000", "up 10.060000", "print E 10.060500", "down 10.060500",
             "up 10.120500", "print E 10.121500"}},
        // The end of a mark, its letter, a word gap and the next start all at one instant.
        TapeEventsCase{
            "oneInstant",
            tapeOf({hand(0, 0.1), hand(0.1, 0.1)}, {{"T", 0, 1, false}, {"T", 1, 1, false}}, {1}),
            0,
            {"down 0.000000", "up 0.100000", "print T 0.100000", "gap 0.100000", "down 0.100000",
             "up 0.200000", "print T 0.201000"}},
        TapeEventsCase{"zeroDuration",
                       tapeOf({hand(1, 0)}, {{"E", 0, 1, false}}),
                       0,
                       {"down 1.000000", "up 1.000000", "print E 1.001000"}},
        // Marks in no letter close with one empty print per run, after the run's last mark.
        TapeEventsCase{"uncoveredRuns",
                       tapeOf({hand(0, 0.1), hand(0.2, 0.1), hand(0.4, 0.1), hand(0.6, 0.1)},
                              {{"E", 2, 1, false}}),
                       0,
                       {"down 0.000000", "up 0.100000", "down 0.200000", "up 0.300000",
                        "print  0.301000", "down 0.400000", "up 0.500000", "print E 0.501000",
                        "down 0.600000", "up 0.700000", "print  0.701000"}},
        TapeEventsCase{"uncertainLettersPrintShown",
                       tapeOf({hand(0, 0.1)}, {{"?", 0, 1, true}}),
                       0,
                       {"down 0.000000", "up 0.100000", "print ? 0.101000"}},
        TapeEventsCase{"empty", SessionTape(), 5, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionTapeEvents, SkipDamagedLettersAndWordStartsButKeepEveryMark) {
    const SessionTape tape = tapeOf({hand(0, 0.1), hand(0.2, 0.1), hand(0.4, -0.3)},
                                    {
                                        {"A", 1, 5, false},    // reaches past the last mark
                                        {"B", -1, 2, false},   // starts before the tape
                                        {"C", 0, 0, false},    // no marks
                                        {"D", 1, huge, false}, // first + count overflows
                                        {"E", 0, 1, false},
                                    },
                                    {-3, 1, 3, huge});
    // Only E survives of the letters and only 1 of the word starts, as 3 and the huge index lie
    // past the last mark, 2. Marks 1 and 2 are then in no letter and form one run, closed by an
    // empty print at 0.4 + 0.001.
    EXPECT_EQ(
        playbackSteps(tape.events(0)),
        (Steps{"down 0.000000", "up 0.100000", "print E 0.101000", "gap 0.200000", "down 0.200000",
               "up 0.300000", "down 0.400000", "up 0.400000", "print  0.401000"}))
        << "a negative duration releases the mark as it starts";
}

// Every comparison with NaN is false, so sorting by a bare less-than would break the strict weak
// ordering that std::sort requires. Mark 1 has no usable start, and both its events go to the end.
// Mark 2 lacks only its duration and is released at its start, 0.4. X covers all four marks and
// prints after the last one's release, at infinity.
TEST(SessionTapeEvents, TimesThatAreNotNumbersSortLastAndNeverBreakTheOrder) {
    const SessionTape tape =
        tapeOf({hand(0, 0.1), hand(notANumber, 0.1), hand(0.4, notANumber), hand(0.6, infinity)},
               {{"X", 0, 4, false}});
    const Steps steps = playbackSteps(tape.events(0));
    EXPECT_EQ(steps, (Steps{"down 0.000000", "up 0.100000", "down 0.400000", "up 0.400000",
                            "down 0.600000", "up inf", "print X inf", "down nan", "up nan"}));
}

// ---- the hand's unit

struct HandUnitCase {
    const char* name;
    friend void PrintTo(const HandUnitCase& c, std::ostream* os) { *os << c.name; }
    SessionTape tape;
    // Empty when the tape has no mark that could give a unit.
    std::optional<double> unit;
};

class SessionTapeHandUnit : public testing::TestWithParam<HandUnitCase> {};

TEST_P(SessionTapeHandUnit, MeasuresLettersWhoseMarksMatchTheirCode) {
    const HandUnitCase& c = GetParam();
    const auto unit = c.tape.handUnit();
    // Past this line both values are present or both are missing, so testing one of them is enough
    // before reading the two. The -1 only stands for a missing unit in the failure message.
    ASSERT_EQ(unit.has_value(), c.unit.has_value()) << (unit ? *unit : -1);
    if (unit) {
        EXPECT_NEAR(*unit, *c.unit, 1e-12);
    }
}

// A letter counts when its number of marks fits its code, with a dit as 1 unit and a dah as 3: six
// marks of 0.1 s for SK give 0.6 / 10 = 0.06. Without such a letter the marks themselves decide:
// in "noUsableLetter" the E claims three marks, the 0.004 s mark is passed over as a bounce, and
// of 0.12 and 0.5 the shorter is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionTapeHandUnit,
    testing::Values(
        HandUnitCase{"ditAndDah",
                     tapeOf({hand(0, 0.1), hand(1, 0.3)}, {{"E", 0, 1, false}, {"T", 1, 1, false}}),
                     0.1},
        // (0.1 + 0.33) s over 1 + 3 units.
        HandUnitCase{"oneLetterOfTwoSymbols",
                     tapeOf({hand(0, 0.1), hand(0.2, 0.33)}, {{"a", 0, 2, false}}), 0.1075},
        HandUnitCase{"noUsableLetter",
                     tapeOf({hand(0, 0.004), hand(1, 0.12), hand(2, 0.5)}, {{"E", 0, 3, false}}),
                     0.12},
        HandUnitCase{"empty", SessionTape(), std::nullopt},
        HandUnitCase{"onlyBounces", tapeOf({hand(0, 0.004), hand(1, 0.005)}), std::nullopt},
        // "SK" and "<SK>" are ...-.- (2 dahs, 4 dits: 10 units).
        HandUnitCase{"prosignSK", tapeOf(evenMarks(6, 1, 0.1), {{"<SK>", 0, 6, false}}), 0.06},
        HandUnitCase{"prosignHH", tapeOf(evenMarks(8, 1, 0.08), {{"HH", 0, 8, false}}), 0.08},
        HandUnitCase{"labelOfManyCharacters", tapeOf(evenMarks(2, 1, 0.2), {{"EE", 0, 2, false}}),
                     0.2},
        // Marks past the end do not count, so the one mark left inside matches "E".
        HandUnitCase{"letterPartlyOutside",
                     tapeOf({hand(0, 0.3), hand(1, 0.09)}, {{"E", 1, 4, false}}), 0.09},
        HandUnitCase{"damagedMarkIsIgnored",
                     tapeOf({hand(0, notANumber), hand(1, 0.3), hand(2, 0.1)},
                            {{"E", 0, 1, false}, {"T", 1, 1, false}, {"E", 2, 1, false}}),
                     0.1},
        HandUnitCase{"hostileLetters",
                     tapeOf({hand(0, 0.07)}, {{"E", -1, 1, false},
                                              {"E", 0, 0, false},
                                              {"E", 5, 1, false},
                                              {"E", huge, huge, false}}),
                     0.07}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- shortened pauses

TEST(SessionTapeShorteningSilences, MovesLaterMarksUpByWhatEachLongSilenceLoses) {
    // The first argument is the longest silence left alone, the second what a longer one becomes.
    // From 0.1 to 3.1 is 3 s, cut to 0.5, so mark 1 moves to 0.6; the 2.5 s lost also come off
    // mark 2, from 3.5 to 1.0, while its own silence of 0.3 s stays.
    const SessionTape tape =
        tapeOf({hand(0, 0.1), hand(3.1, 0.1), hand(3.5, 0.1)}, {{"I", 0, 2, true}}, {1}, true);
    const SessionTape shorter = tape.shorteningSilences(1, 0.5);
    expectStarts(shorter, {0, 0.6, 1.0});
    EXPECT_EQ(shorter.letters, tape.letters);
    EXPECT_EQ(shorter.wordStarts, tape.wordStarts);
    EXPECT_TRUE(shorter.truncated);
    for (std::size_t i = 0; i < tape.marks.size(); ++i) {
        EXPECT_EQ(shorter.marks[i].duration, tape.marks[i].duration);
    }

    expectStarts(tape.shorteningSilences(2.9, 0.5), {0, 0.6, 1.0});
    expectStarts(tape.shorteningSilences(5, 0.5), {0, 3.1, 3.5});
    // A silence exactly at the limit stays.
    expectStarts(tapeOf({hand(0, 0.5), hand(3.5, 0.5)}).shorteningSilences(3, 0.5), {0, 3.5});
    // The time before the first mark is not a silence between marks: even with both values at
    // zero, the lone mark stays at 4 and is not rebased.
    EXPECT_EQ(tapeOf({hand(4, 0.1)}).shorteningSilences(0, 0), tapeOf({hand(4, 0.1)}));
}

TEST(SessionTapePausesShortened, BecomeOneWordGapOfTheHandsUnit) {
    // A unit of 0.1 s: limit 1.05 s, target 0.7 s.
    const SessionTape tape = tapeOf({hand(0, 0.1), hand(30.1, 0.1), hand(31.2, 0.1)},
                                    {{"E", 0, 1, false}, {"E", 1, 1, false}, {"E", 2, 1, false}});
    // The first silence is 30 s and becomes 0.7, which puts mark 1 at 0.1 + 0.7 = 0.8. The second
    // is 1.0 s, just under the limit, so mark 2 only moves up by the same 29.3 s, to 1.9.
    expectStarts(tape.pausesShortened(), {0, 0.8, 1.9});

    // A fast hand's limit is never under a second.
    const SessionTape fast =
        tapeOf({hand(0, 0.02), hand(0.9, 0.02), hand(5, 0.02)}, {{"E", 0, 1, false}});
    // With a unit of 0.02 s the limit in units would be 0.21 s, and the 0.88 s silence would be
    // cut. The floor of one second keeps it, but the target has no such floor: 7 × 0.02 = 0.14.
    expectStarts(fast.pausesShortened(), {0, 0.9, 0.9 + 0.02 + 0.14});

    const SessionTape unknown = tapeOf({hand(0, 0.001), hand(60, 0.001)});
    // Both marks are too short to give a unit, and without one there is no limit to apply, so even
    // a silence of nearly 60 s stays.
    EXPECT_EQ(unknown.pausesShortened(), unknown);
}

// ---- chunk bounds and chunks

struct ChunkBoundsCase {
    const char* name;
    friend void PrintTo(const ChunkBoundsCase& c, std::ostream* os) { *os << c.name; }
    std::vector<TimedMark> marks;
    std::set<qsizetype> wordStarts;
    std::set<qsizetype> letterStarts;
    // The most marks a piece may hold; anything below 1 counts as 1, or the cutting would never
    // advance.
    qsizetype limit;
    // Neighbouring values enclose a piece, the second one excluded: {0, 4, 6} means marks 0 to 3
    // and 4 to 5. An empty tape gives {0, 0}, a single piece with nothing in it.
    std::vector<qsizetype> bounds;
};

// Marks of 0.05 s laid end to end, with a silence only before the listed indices. With {3, 0.2},
// marks 0 to 2 start at 0, 0.05 and 0.1, and mark 3 at 0.15 + 0.2 = 0.35.
std::vector<TimedMark> timedMarks(int count, const std::vector<std::pair<int, double>>& silences) {
    std::vector<TimedMark> marks;
    double at = 0;
    for (int i = 0; i < count; ++i) {
        for (const auto& [index, silence] : silences) {
            if (index == i) {
                at += silence;
            }
        }
        marks.push_back({at, 0.05});
        at += 0.05;
    }
    return marks;
}

class SessionTapeChunkBounds : public testing::TestWithParam<ChunkBoundsCase> {};

TEST_P(SessionTapeChunkBounds, CutAtTheBestBoundaryWithinTheLimit) {
    const ChunkBoundsCase& c = GetParam();
    EXPECT_EQ(SessionTape::chunkBounds(c.marks, c.wordStarts, c.letterStarts, c.limit), c.bounds);
}

// Within reach of the limit, a word start after a silence of at least 0.1 s comes first, then a
// letter start after one, then a bare silence; among equals the latest wins, and with none the
// piece is filled up. In "wordBeatsLetter" the word at 2 beats the letter at 4, from 2 the letter
// at 4 is cut, from 4 nothing offers itself and the cut falls at 8. A word or letter start without
// a silence, as in "noSilences", has no say.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionTapeChunkBounds,
    testing::Values(
        ChunkBoundsCase{"noSilences", timedMarks(10, {}), {3}, {1, 2}, 4, {0, 4, 8, 10}},
        ChunkBoundsCase{
            "wordStartAfterSilence", timedMarks(10, {{3, 0.2}}), {3}, {}, 4, {0, 3, 7, 10}},
        // A later letter start with a silence loses to an earlier word start with one.
        // An earlier word start beats a later letter start; the next cut then takes the letter.
        ChunkBoundsCase{
            "wordBeatsLetter", timedMarks(10, {{2, 0.2}, {4, 0.2}}), {2}, {4}, 4, {0, 2, 4, 8, 10}},
        ChunkBoundsCase{"letterBeatsBareSilence",
                        timedMarks(10, {{2, 0.2}, {4, 0.2}}),
                        {},
                        {2},
                        4,
                        {0, 2, 4, 8, 10}},
        ChunkBoundsCase{
            "latestWordStart", timedMarks(10, {{2, 0.2}, {3, 0.2}}), {2, 3}, {}, 4, {0, 3, 7, 10}},
        ChunkBoundsCase{"bareSilence", timedMarks(10, {{2, 0.2}}), {5}, {1}, 4, {0, 2, 6, 10}},
        // Just under the threshold does not count; within rounding of it does.
        ChunkBoundsCase{"silenceTooShort", timedMarks(6, {{2, 0.0999}}), {2}, {}, 4, {0, 4, 6}},
        ChunkBoundsCase{
            "silenceAtThreshold", timedMarks(6, {{2, 0.1 - 1e-10}}), {2}, {}, 4, {0, 2, 6}},
        // Mark 0 is never a cut.
        ChunkBoundsCase{"notAtTheStart", timedMarks(6, {{0, 1.0}}), {0}, {0}, 4, {0, 4, 6}},
        ChunkBoundsCase{"zeroLimitIsOne", timedMarks(3, {}), {}, {}, 0, {0, 1, 2, 3}},
        ChunkBoundsCase{"negativeLimitIsOne", timedMarks(2, {}), {}, {}, -5, {0, 1, 2}},
        ChunkBoundsCase{"fits", timedMarks(4, {}), {}, {}, 4, {0, 4}},
        ChunkBoundsCase{"hugeLimit", timedMarks(4, {}), {}, {}, huge, {0, 4}},
        ChunkBoundsCase{"empty", {}, {}, {}, 4, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Letter starts at marks 1 and 4 also follow silences of 0.125 s, long enough to count, so it is
// the rank of the word start at 3 that places the cut.
TEST(SessionTapeChunks, SplitLettersAndWordStartsWithTheirMarks) {
    // Word "EI" then, after a 0.5 s silence, word "TE": the cut falls at the word. Times are
    // binary fractions, so that the rebased pieces compare exactly.
    const SessionTape tape = tapeOf(
        {hand(1, 0.125), hand(1.25, 0.125), hand(1.5, 0.125), hand(2.125, 0.375),
         hand(2.625, 0.125)},
        {{"E", 0, 1, false}, {"I", 1, 2, true}, {"T", 3, 1, false}, {"E", 4, 1, false}}, {3}, true);
    const std::vector<SessionTape> pieces = tape.chunks(4);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], tapeOf({hand(0, 0.125), hand(0.25, 0.125), hand(0.5, 0.125)},
                                {{"E", 0, 1, false}, {"I", 1, 2, true}}, {}, true));
    expectStarts(pieces[1], {0, 0.5});
    EXPECT_EQ(pieces[1].letters, (std::vector<Letter>{{"T", 0, 1, false}, {"E", 1, 1, false}}));
    // A later piece keeps a word start on its first mark, so the fact that a new word began at the
    // cut is not lost. Indices are counted from the piece's own first mark: 3 becomes 0 here, and
    // the last letter's 4 becomes 1.
    EXPECT_EQ(pieces[1].wordStarts, (std::vector<qsizetype>{0}));
    EXPECT_FALSE(pieces[1].truncated) << "only the first piece lost the oldest marks";
}

// The silences of 0.05 s are too short to cut at, so the piece is filled to 3 marks in the middle
// of H. H stays in the first piece with the marks it has there; its fourth mark opens the second
// piece and belongs to no letter, which is why E begins at 1.
TEST(SessionTapeChunks, CutALetterThatRunsPastItsPiece) {
    const SessionTape tape = tapeOf(evenMarks(5, 0.1), {{"H", 0, 4, false}, {"E", 4, 1, false}});
    const std::vector<SessionTape> pieces = tape.chunks(3);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].letters, (std::vector<Letter>{{"H", 0, 3, false}}));
    EXPECT_EQ(pieces[1].letters, (std::vector<Letter>{{"E", 1, 1, false}}));
    EXPECT_EQ(SessionTape().chunks(4), std::vector<SessionTape>{SessionTape()});
}

// ---- prefixes

TEST(SessionTapePrefix, KeepsTheFirstMarksWithTheirLettersAndWordStarts) {
    // Three marks cut A in half: it keeps its first mark, 2, and its count drops from 2 to 1. The
    // start of 0.5 is taken off as well, because a prefix is rebased.
    const SessionTape tape =
        tapeOf({hand(0.5, 0.125), hand(0.75, 0.125), hand(1.5, 0.125), hand(1.75, 0.375)},
               {{"I", 0, 2, false}, {"A", 2, 2, false}}, {2}, true);
    EXPECT_EQ(tape.prefix(3), tapeOf({hand(0, 0.125), hand(0.25, 0.125), hand(1.0, 0.125)},
                                     {{"I", 0, 2, false}, {"A", 2, 1, false}}, {2}, true));
    EXPECT_EQ(tape.prefix(0), SessionTape());
    EXPECT_EQ(tape.prefix(-4), SessionTape());
    // More marks than there are means the whole tape, still rebased, so the result differs from
    // the tape itself when that does not begin at zero.
    EXPECT_EQ(tape.prefix(1000), tape.rebased());
    EXPECT_EQ(tape.prefix(huge), tape.rebased());
    EXPECT_TRUE(tape.prefix(1000).truncated);
}

// ---- hostile tapes

// A tape whose every field may be damaged: odd times, letters and word starts anywhere.
SessionTape hostileTape(SplitMix64& random, int marks) {
    // The counts given to `pick` below have to match the lengths of these arrays, six here and
    // nine for the indices. The value 1e308 is finite, but as both start and duration it adds up
    // to infinity.
    const double odd[] = {notANumber, infinity, -infinity, -1.0, 0.0, 1e308};
    const auto pick = [&random](std::uint64_t n) { return random.next() % n; };
    SessionTape tape;
    double at = 0;
    for (int i = 0; i < marks; ++i) {
        // The clock also runs on when an odd start is drawn, so the marks after a damaged one have
        // plausible times again. Steps run from 0 to 0.99 s and durations up to 0.39 s, so marks
        // may overlap.
        at += 0.01 * static_cast<double>(pick(100));
        const double start = pick(10) == 0 ? odd[pick(6)] : at;
        const double duration = pick(10) == 0 ? odd[pick(6)] : 0.01 * static_cast<double>(pick(40));
        tape.marks.push_back({start, duration, pick(2) == 0});
    }
    const qsizetype values[] = {-1, 0, 1, 3, marks - 1, marks, marks + 1, huge, -huge};
    for (int i = 0; i < marks / 2; ++i) {
        // Elements of a braced list are evaluated from left to right, so the draws come in a fixed
        // order and a seed gives the same tape each time.
        tape.letters.push_back({QStringLiteral("E"), values[pick(9)], values[pick(9)], false});
    }
    for (int i = 0; i < marks / 4; ++i) {
        tape.wordStarts.push_back(values[pick(9)]);
    }
    return tape;
}

TEST(SessionTapeOperations, SurviveHostileTapesAndKeepEveryMark) {
    // A fixed seed makes a failing round repeatable. The sizes run from 0 to 39, so an empty tape
    // may come up too.
    SplitMix64 random{42};
    for (int round = 0; round < 200; ++round) {
        const SessionTape tape = hostileTape(random, static_cast<int>(random.next() % 40));
        const auto count = static_cast<qsizetype>(tape.marks.size());
        SCOPED_TRACE(testing::PrintToString(tape));

        const std::vector<PlaybackEvent> events = tape.events(3);
        qsizetype downs = 0;
        for (std::size_t i = 0; i < events.size(); ++i) {
            // NaN does not equal itself, so two missing times need the second test to count as the
            // same.
            EXPECT_TRUE(events[i].at == events[i].input.at ||
                        (std::isnan(events[i].at) && std::isnan(events[i].input.at)));
            downs += events[i].input.kind == InstrumentInput::Kind::machineDown ? 1 : 0;
            // Skipping only the events whose own time is NaN still proves that these come last: a
            // number after a NaN would make the comparison with its predecessor fail.
            if (i > 0 && !std::isnan(events[i].at)) {
                EXPECT_LE(events[i - 1].at, events[i].at);
            }
        }
        // One press per mark, even where the start is infinite or not a number: playback may
        // misplace a damaged mark but not drop it.
        EXPECT_EQ(downs, count);

        if (const auto unit = tape.handUnit()) {
            EXPECT_TRUE(std::isfinite(*unit) && *unit > 0) << *unit;
        }
        EXPECT_EQ(tape.pausesShortened().marks.size(), tape.marks.size());

        for (const qsizetype limit : {qsizetype{-1}, qsizetype{1}, qsizetype{3}, huge}) {
            qsizetype total = 0;
            for (const SessionTape& piece : tape.chunks(limit)) {
                const auto size = static_cast<qsizetype>(piece.marks.size());
                // For limits below 1 the pieces hold a single mark, so the bound is the larger of
                // the limit and 1.
                EXPECT_LE(size, std::max(limit, qsizetype{1}));
                for (const Letter& letter : piece.letters) {
                    // The end is checked by subtraction, after first is known not to be negative,
                    // so a huge count fails the test instead of overflowing.
                    EXPECT_TRUE(letter.first >= 0 && letter.count >= 1 &&
                                letter.count <= size - letter.first);
                }
                for (const qsizetype word : piece.wordStarts) {
                    EXPECT_TRUE(word >= 0 && word < size);
                }
                total += size;
            }
            // Together with the size limit this shows that cutting neither drops nor repeats a
            // mark.
            EXPECT_EQ(total, count);
        }
        EXPECT_EQ(tape.prefix(count / 2).marks.size(), static_cast<std::size_t>(count / 2));
    }
}

// The longest tape cut into the most pieces: searching all letters and word starts again for each
// piece would make the work grow with the square of the length. No time is measured, so such a
// change would show only as a slow run.
TEST(SessionTapeChunks, AFullTapeInSingleMarksStaysCheap) {
    SessionTape tape = tapeOf(evenMarks(SessionTape::maxMarks, 0.2));
    for (qsizetype i = 0; i < SessionTape::maxMarks; ++i) {
        tape.letters.push_back({QStringLiteral("E"), i, 1, false});
        tape.wordStarts.push_back(i);
    }
    const std::vector<SessionTape> pieces = tape.chunks(1);
    ASSERT_EQ(pieces.size(), static_cast<std::size_t>(SessionTape::maxMarks));
    // The last piece has the highest indices to shift back: its mark, letter and word start must
    // all end up at 0.
    EXPECT_EQ(pieces.back(), tapeOf({hand(0, 0.05)}, {{"E", 0, 1, false}}, {0}));
}

// ---- the replayed paper, and a typed text through the model

namespace {

std::vector<QString> glyphTexts(const std::vector<TapeGlyph>& glyphs) {
    std::vector<QString> texts;
    for (const TapeGlyph& glyph : glyphs) {
        texts.push_back(glyph.text);
    }
    return texts;
}

std::vector<QString> letterTexts(const SessionTape& tape) {
    std::vector<QString> texts;
    for (const Letter& letter : tape.letters) {
        texts.push_back(letter.text);
    }
    return texts;
}

// Times get a tolerance because a model sees a mark as a press and a release, and its duration is
// then a difference of two sums. Letters, word starts and origin are not looked at, so callers
// compare what they need of these themselves.
void expectSameMarks(const SessionTape& actual, const SessionTape& expected) {
    ASSERT_EQ(actual.marks.size(), expected.marks.size());
    for (std::size_t i = 0; i < expected.marks.size(); ++i) {
        EXPECT_NEAR(actual.marks[i].start, expected.marks[i].start, 1e-9) << "mark " << i;
        EXPECT_NEAR(actual.marks[i].duration, expected.marks[i].duration, 1e-9) << "mark " << i;
        EXPECT_EQ(actual.marks[i].machine, expected.marks[i].machine) << "mark " << i;
    }
}

} // namespace

TEST(SessionTapePaper, ALongPauseShowsOnlyTheRunOnsPaper) {
    const SessionTape tape = tapeOf({hand(0, 0.1), hand(5.1, 0.1)});
    const SessionTape::Paper paper = tape.paper();
    ASSERT_EQ(paper.marks.size(), 2u);
    EXPECT_NEAR(paper.marks[0].start, 0, 1e-9);
    EXPECT_NEAR(paper.marks[0].end, 0.46, 1e-9);
    EXPECT_NEAR(paper.marks[1].start, 5.0475, 1e-6);
    EXPECT_NEAR(paper.marks[1].end, 5.5075, 1e-6);
    EXPECT_TRUE(paper.glyphs.empty()) << "marks in no letter print nothing";
    EXPECT_EQ(SessionTape().paper(), SessionTape::Paper());
}

// The letter must land between the start of its first mark and the end of its last. The third mark
// is in no letter, so there is one glyph for three marks, although a word starts at that mark.
TEST(SessionTapePaper, PrintsEachLetterUnderItsMarks) {
    const SessionTape tape =
        tapeOf({hand(0, 0.1), hand(0.2, 0.3), hand(1.2, 0.1)}, {{"A", 0, 2, false}}, {2});
    const SessionTape::Paper paper = tape.paper();
    ASSERT_EQ(paper.marks.size(), 3u);
    ASSERT_EQ(glyphTexts(paper.glyphs), std::vector<QString>{QStringLiteral("A")});
    EXPECT_GT(paper.glyphs[0].at, paper.marks[0].start);
    EXPECT_LT(paper.glyphs[0].at, paper.marks[1].end);
    for (const SessionTape::PaperSpan& span : paper.marks) {
        EXPECT_LT(span.start, span.end);
    }
}

// How many spans come back is left open; what is required is that those that do are finite and do
// not run backwards. A span of no length is accepted here, unlike for an intact tape.
TEST(SessionTapePaper, SurvivesAHostileTape) {
    const SessionTape tape = tapeOf(
        {hand(0, 0.1), hand(notANumber, 0.1), hand(0.5, -1), hand(0.7, infinity), hand(1, 0.1)},
        {{"E", 4, huge, false}, {"E", -2, 1, false}}, {huge, -1});
    const SessionTape::Paper paper = tape.paper();
    for (const SessionTape::PaperSpan& span : paper.marks) {
        EXPECT_TRUE(std::isfinite(span.start) && std::isfinite(span.end) && span.start <= span.end);
    }
}

// Three routes from one text must agree: the tape built from the timeline, the tape a model
// records while the text is played to it, and the one a second model records while the first tape
// is played. The last two texts hold two words, so word starts are covered, and <SK> brings in a
// letter of several characters.
TEST(SessionTapeReplay, TypedTextComesBackOnThePaperAndInTheLetters) {
    const MorseTiming timing(20);
    for (const char* text : {"SOS", "HI SOS", "<SK> E"}) {
        SCOPED_TRACE(text);
        const MorseTimeline timeline = Encoder::timeline(QString::fromUtf8(text), timing);
        const std::vector<QString> labels = PlaybackScript::tapeLabels(timeline);
        const SessionTape tape(timeline, labels);

        EXPECT_EQ(glyphTexts(tape.paper().glyphs), labels);
        EXPECT_EQ(letterTexts(tape), labels);

        // The machine keying the text records the same tape as the one made from it.
        InstrumentModel model(InstrumentSettings(timing, KeyingMode::makeStraight()));
        // Gathers only the glyph outputs over the whole run, since one input may yield several
        // outputs or none.
        std::vector<QString> printed;
        for (const PlaybackEvent& event :
             PlaybackScript::events(timeline, labels, 0, true, timing)) {
            for (const InstrumentOutput& output : model.handle(event.input)) {
                if (output.kind == InstrumentOutput::Kind::glyph) {
                    printed.push_back(output.text);
                }
            }
        }
        EXPECT_EQ(printed, labels);
        // The session is read straight after the last event, with no call to finish it, so the
        // final print must already have closed the last letter.
        expectSameMarks(model.session(), tape);
        EXPECT_EQ(model.session().letters, tape.letters);
        EXPECT_EQ(model.session().wordStarts, tape.wordStarts);

        // Replaying the tape records it again.
        InstrumentModel replay(InstrumentSettings(timing, KeyingMode::makeStraight()));
        // Starting at 0 keeps the replayed times on the tape's own scale. The events carry prints
        // and gaps as well as marks, and from these the second model has to arrive at the same
        // letters and word starts.
        for (const PlaybackEvent& event : tape.events(0)) {
            replay.handle(event.input);
        }
        expectSameMarks(replay.session(), tape);
        EXPECT_EQ(replay.session().letters, tape.letters);
        EXPECT_EQ(replay.session().wordStarts, tape.wordStarts);
    }
}
