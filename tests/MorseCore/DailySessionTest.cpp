/*
 * Checks how a daily review chooses its glyphs, hands them out and counts the answers. The first
 * half passes hand-made records to Leitner::dailySet and compares the chosen keys, order included.
 * The second half builds a DailySession from a record, the standard course, one fixed day and a
 * seed, calls nextItem to get an item and submit to grade the item in hand. Sessions carry state
 * from call to call, namely the turn, the glyphs still owed and the tally, so the order of calls
 * matters in these tests.
 */
#include "MorseCore/DailySession.h"

#include "MorseCore/Leitner.h"
#include "MorseCore/SplitMix64.h"
#include "Support/GradingPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

using namespace kestrune;

namespace {

MorseGlyph glyph(const char* character) {
    return MorseGlyph::character(QString::fromUtf8(character));
}

// The keys are separated by spaces and must be valid, since the optional is dereferenced
// unchecked. An empty text gives an empty list, which the cases without priority glyphs use.
std::vector<MorseGlyph> glyphs(const char* keys) {
    std::vector<MorseGlyph> result;
    for (const QString& key : QString::fromUtf8(keys).split(u' ', Qt::SkipEmptyParts)) {
        result.push_back(*MorseGlyph::fromKey(key));
    }
    return result;
}

// Turns a list back into the notation that glyphs reads. The order is kept, so comparing the texts
// checks the order of a set as well as its content.
QString keys(const std::vector<MorseGlyph>& list) {
    QStringList result;
    for (const MorseGlyph& item : list) {
        result.append(item.key());
    }
    return result.join(u' ');
}

// Stands in for the clock. The records below set their due days relative to it, so the results do
// not depend on when the tests run.
const Day today = Day::fromDate(2026, 3, 10);

// A glyph's record in `box`, due `dueIn` days from today, with `right` of `tries` recent keyed
// answers right (tries 0: never answered).
CharacterStats stats(int box, int dueIn, int right = 0, int tries = 0) {
    CharacterStats result;
    result.box = box;
    result.due = today.adding(dueIn);
    result.introduced = today.adding(-30);
    // The right answers come first: stats(1, 0, 5, 10) makes attempts 0 to 4 right and 5 to 9
    // wrong, an accuracy of one half. With tries 0 the list stays empty, which is not the same as
    // an accuracy of 0: such a glyph ranks as weaker still.
    for (int index = 0; index < tries; ++index) {
        result.attempts.push_back(
            {AttemptKind::send, index < right, std::nullopt, 15.0, today.adding(-1), index});
    }
    return result;
}

struct Entry {
    const char* key;
    CharacterStats stats;
};

LearnProgress record(const std::vector<Entry>& entries) {
    LearnProgress progress;
    for (const Entry& entry : entries) {
        // A key listed twice would keep its last entry.
        progress.characters[QString::fromUtf8(entry.key)] = entry.stats;
    }
    return progress;
}

// One row of the table below. known, priority and expected are keys separated by spaces; limit
// cuts the list of priority and due glyphs, and minimum is the size up to which glyphs that are
// not due are added.
struct DailySetCase {
    const char* name;
    LearnProgress progress;
    const char* known;
    int limit;
    int minimum;
    const char* priority;
    const char* expected;
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name in place
// of the raw bytes of the struct.
void PrintTo(const DailySetCase& c, std::ostream* os) {
    *os << c.name;
}

class LeitnerDailySet : public testing::TestWithParam<DailySetCase> {};

// Ten glyphs, two in each box; in each box one is due and one is not.
LearnProgress fiveBoxes() {
    // E, A, I, O and R are due today or earlier, one from each box, so the plain result is "E A I
    // O R". T, N, S, H and D are due later and get in only by priority or as a top-up. N has no
    // answers and S has 1 right of 10, so these two lead the top-up.
    return record({{"E", stats(1, 0, 5, 10)},
                   {"T", stats(1, 1, 2, 10)},
                   {"A", stats(2, -3, 7, 10)},
                   {"N", stats(2, 2)},
                   {"I", stats(3, -1, 9, 10)},
                   {"S", stats(3, 5, 1, 10)},
                   {"O", stats(4, 0)},
                   {"H", stats(4, 3, 8, 10)},
                   {"R", stats(5, -10, 10, 10)},
                   {"D", stats(5, 9, 3, 10)}});
}

} // namespace

// The order is the same in all cases: known priority glyphs, each once, then due glyphs from the
// lowest box up, then the cut to the limit. Glyphs that are not due fill up to the minimum,
// weakest first; a due glyph lost to the limit does not come back this way.
TEST_P(LeitnerDailySet, ChoosesTodaysGlyphs) {
    const DailySetCase& c = GetParam();
    const auto set = Leitner::dailySet(c.progress, glyphs(c.known), today, c.limit, c.minimum,
                                       glyphs(c.priority));
    EXPECT_EQ(keys(set), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeitnerDailySet,
    testing::Values(
        DailySetCase{"exactly the due glyphs of all five boxes, lowest box and weakest first",
                     fiveBoxes(), "E T A N I S O H R D", 8, 4, "", "E A I O R"},
        DailySetCase{"without statistics every glyph is due in box 1, in key order",
                     LearnProgress{}, "T E A N I S O H R D", 8, 4, "", "A D E H I N O R"},
        DailySetCase{"priority glyphs first, then the due ones", LearnProgress{},
                     "T E A N I S O H R D", 8, 4, "S T", "S T A D E H I N"},
        DailySetCase{"a priority glyph that is not due still comes first, once", fiveBoxes(),
                     "E T A N I S O H R D", 8, 4, "D D", "D E A I O R"},
        DailySetCase{"a priority glyph that is not known is ignored", fiveBoxes(),
                     "E T A N I S O H R D", 8, 4, "K", "E A I O R"},
        DailySetCase{"nothing due: the weakest by accuracy, never answered first",
                     record({{"E", stats(1, 1, 5, 10)},
                             {"T", stats(5, 2, 9, 10)},
                             {"A", stats(3, 2, 5, 10)},
                             {"N", stats(2, 4)},
                             {"I", stats(1, 1, 2, 10)},
                             {"S", stats(1, 1, 10, 10)}}),
                     "E T A N I S", 8, 4, "", "N I A E"},
        DailySetCase{"topped up after the due ones", fiveBoxes(), "E T A N I S O H R D", 8, 7, "",
                     "E A I O R N S"},
        DailySetCase{"twelve due glyphs are cut to the limit and not topped up", LearnProgress{},
                     "E T A N I S O H R D L U", 8, 4, "", "A D E H I L N O"},
        DailySetCase{"a due glyph cut off by the limit is not used to top up", LearnProgress{},
                     "E T A N I", 2, 4, "", "A E"},
        DailySetCase{"a limit of 0 leaves only the top-up", fiveBoxes(), "E T A N I S O H R D", 0,
                     2, "", "N S"},
        DailySetCase{"a negative limit keeps nothing due", fiveBoxes(), "E T", -5, 0, "", ""},
        DailySetCase{"boxes outside 1 to 5 are clamped",
                     record({{"E", stats(9, 0)}, {"T", stats(-2, 0)}, {"A", stats(5, 0)}}), "E T A",
                     8, 0, "", "T A E"},
        DailySetCase{"a repeated known glyph counts once", LearnProgress{}, "E T E E", 8, 4, "",
                     "E T"},
        DailySetCase{"an empty known list gives nothing whatever the priority", fiveBoxes(), "", 8,
                     4, "E T", ""}),
    [](const testing::TestParamInfo<DailySetCase>& info) {
        // GoogleTest accepts letters, digits and underscores in these names and needs them to
        // differ, so two names must not differ in punctuation alone. They must also stay plain
        // ASCII, because std::isalnum is undefined for negative char values.
        std::string name = info.param.name;
        std::ranges::replace_if(
            name, [](char c) { return !std::isalnum(c); }, '_');
        return name;
    });

namespace {

// All glyphs get the same box and due day. With the defaults they are all due today in box 1, so
// none is drawn more readily than another.
LearnProgress introduced(const char* keysText, int box = 1, int dueIn = 0) {
    LearnProgress progress;
    for (const MorseGlyph& item : glyphs(keysText)) {
        progress.characters[item.key()] = stats(box, dueIn);
    }
    return progress;
}

DailySession daily(const LearnProgress& progress, std::uint64_t seed,
                   const std::vector<MorseGlyph>& priority = {}) {
    return DailySession(progress, Course::standard(), today, SplitMix64{seed}, priority);
}

// Moves the session on by count items; the test of skipped pairs calls it just for that. The
// session's set must not be empty, since each item is dereferenced unchecked.
std::vector<int> sizes(DailySession& session, int count) {
    std::vector<int> result;
    for (int index = 0; index < count; ++index) {
        result.push_back(static_cast<int>(session.nextItem(1.0)->glyphs().size()));
    }
    return result;
}

// Gives each target the same verdict. The targets need not be those of the item in hand, and the
// submit test uses that to grade a different glyph.
ItemOutcome graded(const std::vector<MorseGlyph>& targets, bool correct) {
    std::vector<LetterGrade> grades;
    for (const MorseGlyph& target : targets) {
        grades.push_back({target, correct, {}, 1, 18});
    }
    return ItemOutcome::sent(grades);
}

ReviewTally tallyOf(const DailySession& session, const char* key) {
    const auto found = session.tally().find(*MorseGlyph::fromKey(QString::fromUtf8(key)));
    // No real count is negative, so a glyph missing from the tally fails a comparison and cannot
    // pass for one with zero attempts.
    return found == session.tally().end() ? ReviewTally{-1, -1} : found->second;
}

} // namespace

TEST(DailySession, ALearnerWithNothingIntroducedGetsNoItems) {
    DailySession session = daily(LearnProgress{}, 1);
    EXPECT_TRUE(session.set().empty());
    EXPECT_EQ(session.nextItem(0), std::nullopt);
    // A request that yields no item does not use up a turn.
    EXPECT_EQ(session.turn(), 0);
}

TEST(DailySession, GlyphsTheCourseDoesNotTeachAreLeftOut) {
    // A record may hold keys that belong to no taught glyph; the session drops them and does not
    // fail. <AR> goes too, although the course teaches that sign, because its key is "+".
    LearnProgress progress = introduced("E T");
    progress.characters["é"] = stats(1, 0);
    progress.characters["<AR>"] = stats(1, 0);
    progress.characters["e"] = stats(1, 0);
    progress.characters[""] = stats(1, 0);
    EXPECT_EQ(keys(daily(progress, 3).set()), "E T");

    LearnProgress unknownOnly;
    unknownOnly.characters["é"] = stats(1, 0);
    DailySession none = daily(unknownOnly, 3);
    EXPECT_TRUE(none.set().empty());
    EXPECT_EQ(none.nextItem(0), std::nullopt);
}

TEST(DailySession, TheSetFollowsTheCourseAndTheRecord) {
    // The course order decides which glyphs are known, the boxes which come first.
    LearnProgress progress = fiveBoxes();
    DailySession session = daily(progress, 8, glyphs("H"));
    EXPECT_EQ(keys(session.set()), "H E A I O R");
    // A weight is 6 minus the box: H in box 4 gets 2, and E, A, I, O and R in boxes 1 to 5 get 5
    // down to 1. Priority moves H to the front but leaves its weight alone.
    EXPECT_EQ(session.weights(), (std::vector<double>{2, 5, 4, 3, 2, 1}));
}

TEST(DailySession, ItemsFollowTheCycleAndEveryGlyphIsOwedTwiceFirst) {
    DailySession session = daily(introduced("E T A N"), 11);
    ASSERT_EQ(session.set().size(), 4U);
    std::vector<MorseGlyph> handed;
    std::vector<int> itemSizes;
    for (int index = 0; index < 8; ++index) {
        const auto item = session.nextItem(index * 10.0);
        ASSERT_TRUE(item.has_value());
        itemSizes.push_back(static_cast<int>(item->glyphs().size()));
        EXPECT_EQ(*item, LearnItem::sending(item->glyphs()));
        for (const MorseGlyph& g : item->glyphs()) {
            handed.push_back(g);
        }
    }
    // Two pairs and six single items make 10 glyphs. The first 8 pay off the four glyphs owed
    // twice, and the remaining 2 are drawn freely.
    EXPECT_EQ(itemSizes, (std::vector{1, 1, 1, 2, 1, 1, 1, 2}));
    // Compares four glyphs from the given position with the set, ignoring order: each pass must
    // hold every glyph once, in whatever order the seed gives.
    auto pass = [&](std::size_t from) {
        std::vector<MorseGlyph> part(handed.begin() + static_cast<std::ptrdiff_t>(from),
                                     handed.begin() + static_cast<std::ptrdiff_t>(from + 4));
        return std::ranges::is_permutation(part, session.set());
    };
    EXPECT_TRUE(pass(0));
    EXPECT_TRUE(pass(4));
    EXPECT_EQ(session.turn(), 8);
    EXPECT_TRUE(session.owed().empty());
}

TEST(DailySession, TheTwelfthItemOfSevenGlyphsTakesTheLastOwedAndOneDrawn) {
    DailySession session = daily(introduced("E T A N I S O"), 4);
    ASSERT_EQ(session.set().size(), 7U);
    // Owed glyphs are handed out from the front, so the one at the back now is the last to go. It
    // must be read before the first item is taken.
    const MorseGlyph lastOwed = session.owed().back();
    for (int index = 0; index < 11; ++index) {
        session.nextItem(0);
    }
    // Seven glyphs owed twice make 14. Eleven items, with pairs at the fourth and eighth, hand out
    // 9 + 4 = 13, so one is left for the twelfth item, a pair whose second glyph has to be drawn.
    ASSERT_EQ(session.owed().size(), 1U);
    const auto twelfth = session.nextItem(0);
    ASSERT_EQ(twelfth->glyphs().size(), 2U);
    EXPECT_EQ(twelfth->glyphs()[0], lastOwed);
    EXPECT_TRUE(session.owed().empty());
}

TEST(DailySession, NoItemOnceTheTimeIsUp) {
    DailySession session = daily(introduced("E T A N"), 2);
    EXPECT_TRUE(session.nextItem(299.9).has_value());
    EXPECT_EQ(session.turn(), 1);
    // The end itself, 300, already counts as too late. NaN needs its own case because a plain
    // elapsed >= 300 is false for it and would hand out an item.
    for (const double elapsed :
         {300.0, 300.5, 1e9, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(session.nextItem(elapsed), std::nullopt) << elapsed;
    }
    EXPECT_EQ(session.turn(), 1);
    // The end is judged anew from each call's elapsed time and is not remembered, so an earlier
    // time, even a negative one, gets an item again.
    EXPECT_TRUE(session.nextItem(-5).has_value());
}

// Pinned on purpose: the same record, day and seed give the same review everywhere.
TEST(DailySession, ASeedRepeatsTheReview) {
    const LearnProgress progress = fiveBoxes();
    DailySession first = daily(progress, 2026);
    DailySession second = daily(progress, 2026);
    QStringList texts;
    for (int index = 0; index < 16; ++index) {
        const auto item = first.nextItem(index);
        EXPECT_EQ(second.nextItem(index), item);
        texts.append(item->text());
    }
    // The first eight items are the two owed passes over the set E A I O R: R I E O A, then O E R
    // I A. After that glyphs are drawn by weight and may repeat, even within one pair, as in the
    // final EE.
    EXPECT_EQ(texts.join(u' '), "R I E OA O E R IA A E A OE E I E EE");
}

TEST(DailySession, SubmittingTalliesTheGradedGlyphs) {
    DailySession session = daily(introduced("E T A N"), 6);
    EXPECT_TRUE(session.submit(graded(glyphs("E"), true)).empty()); // nothing handed out

    const auto single = session.nextItem(0)->glyphs();
    const MorseGlyph target = single[0];
    // Two right grades for a one-glyph item: both recorded and tallied.
    const auto attempts = session.submit(graded({target, target}, true));
    EXPECT_EQ(attempts.size(), 2U);
    EXPECT_EQ(tallyOf(session, target.key().toUtf8().constData()).correct, 2);
    EXPECT_EQ(tallyOf(session, target.key().toUtf8().constData()).attempts, 2);
    // A second submit without a new item changes nothing.
    EXPECT_TRUE(session.submit(graded({target}, false)).empty());
    EXPECT_EQ(tallyOf(session, target.key().toUtf8().constData()).attempts, 2);

    // A wrong grade against another glyph tallies that glyph.
    session.nextItem(0);
    // The glyph must differ from the first target, whose tally already stands at 2, or the counts
    // of 1 and 0 below would not hold.
    const MorseGlyph other = target == glyph("E") ? glyph("T") : glyph("E");
    EXPECT_EQ(session.submit(graded({other}, false)).size(), 1U);
    EXPECT_EQ(tallyOf(session, other.key().toUtf8().constData()).attempts, 1);
    EXPECT_EQ(tallyOf(session, other.key().toUtf8().constData()).correct, 0);
}

TEST(DailySession, ASkippedPairCountsAMissForEachGlyph) {
    DailySession session = daily(introduced("E T A N"), 9);
    // Uses up the three single items of the cycle so that the next one is a pair. They are left
    // without an answer, which does not hold up the session.
    sizes(session, 3);
    const auto pair = session.nextItem(0)->glyphs();
    ASSERT_EQ(pair.size(), 2U);
    // A copy, taken before submit so that it keeps the old counts.
    DailySession::Tally before = session.tally();
    // Skipping returns no attempts, yet the tally still counts a miss for each glyph of the item.
    EXPECT_TRUE(session.submit(ItemOutcome::skipped()).empty());
    for (const MorseGlyph& g : pair) {
        // Creates the entry if the glyph has none yet, and counts twice if the pair holds one
        // glyph twice, so the comparison below fits both cases.
        before[g].attempts += 1;
    }
    ASSERT_EQ(session.tally().size(), before.size());
    for (const auto& [g, count] : before) {
        EXPECT_EQ(session.tally().at(g).attempts, count.attempts) << g.key().toStdString();
        EXPECT_EQ(session.tally().at(g).correct, 0);
    }
    // An outcome that does not fit the item counts as a miss too.
    session.nextItem(0);
    EXPECT_TRUE(session.submit(ItemOutcome::met()).empty());
}

TEST(DailySession, LowerBoxesAreDrawnMoreOften) {
    LearnProgress progress;
    progress.characters["E"] = stats(1, 0);
    progress.characters["T"] = stats(5, 0);
    DailySession session = daily(progress, 17);
    ASSERT_EQ(keys(session.set()), "E T");
    int e = 0;
    int total = 0;
    // The elapsed time stays at 0, so the end of the review is not reached. At five glyphs to four
    // items this makes 5000 glyphs; the first four are owed and not weighted, too few to matter
    // against the tolerance of 0.02.
    for (int index = 0; index < 4000; ++index) {
        for (const MorseGlyph& g : session.nextItem(0)->glyphs()) {
            e += g == glyph("E") ? 1 : 0;
            total += 1;
        }
    }
    // Box 1 weighs 5, box 5 weighs 1: five in six draws are E.
    EXPECT_NEAR(static_cast<double>(e) / total, 5.0 / 6.0, 0.02);
}

TEST(DailySession, WithNothingDueTheWeakestGlyphsAreReviewed) {
    // Everything due later: the review still runs, over the four weakest, and seed 0 draws.
    LearnProgress progress = introduced("E T A N I S", 3, 5);
    progress.characters["S"] = stats(3, 5, 1, 4);
    progress.characters["N"] = stats(2, 1, 3, 4);
    DailySession first = daily(progress, 0);
    DailySession second = daily(progress, 0);
    EXPECT_EQ(keys(first.set()), "A E I T");
    for (int index = 0; index < 40; ++index) {
        const auto item = first.nextItem(index);
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(second.nextItem(index), item);
    }
}
