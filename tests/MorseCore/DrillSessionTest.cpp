/*
 * Exercises two seeded practice generators, drills and focus sessions, through the items they hand
 * out. A session is built from glyphs, the shared course and a seeded generator, so a sequence can
 * be repeated exactly. The tests call nextItem, which draws an item and makes it the current one,
 * and then submit, which turns an outcome into recorded attempts and clears that item. A session
 * with nothing to draw from returns no item, and a submit without a current item records nothing.
 */
#include "MorseCore/DrillSession.h"

#include "MorseCore/FocusSession.h"
#include "MorseCore/LearnProgress.h"
#include "MorseCore/SplitMix64.h"
#include "Support/GradingPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <vector>

using namespace kestrune;

namespace {

MorseGlyph glyph(const char* character) {
    return MorseGlyph::character(QString::fromUtf8(character));
}

const MorseGlyph E = glyph("E");
const MorseGlyph T = glyph("T");
const MorseGlyph A = glyph("A");
const MorseGlyph sk = MorseGlyph::prosign(Prosign::sk);

const Course& course() {
    return Course::standard();
}

DrillSession drill(DrillMode mode, DrillContent content, const std::vector<MorseGlyph>& known,
                   std::uint64_t seed) {
    return DrillSession(mode, content, known, course(), SplitMix64{seed});
}

// Draws count items in order. A missing item becomes "-", so it shows up in the compared list
// instead of being dereferenced.
QStringList run(DrillSession& session, int count) {
    QStringList texts;
    for (int index = 0; index < count; ++index) {
        const auto item = session.nextItem();
        texts.append(item ? item->text() : QStringLiteral("-"));
    }
    return texts;
}

} // namespace

TEST(DrillSession, KeepsTheFirstOfRepeatedKnownGlyphs) {
    const DrillSession session = drill(DrillMode::sending, DrillContent::single, {E, T, E}, 1);
    EXPECT_EQ(session.known(), (std::vector{E, T}));
    EXPECT_EQ(session.knownSet(), (GlyphSet{E, T}));
    // Single-glyph content leaves the pool empty, and no item is current before the first
    // nextItem.
    EXPECT_TRUE(session.pool().empty());
    EXPECT_EQ(session.current(), std::nullopt);
}

// Pinned on purpose: a seeded drill hands out exactly these items, in this order, everywhere.
TEST(DrillSession, ASeedRepeatsTheSameItemsInTheSameOrder) {
    struct Golden {
        DrillMode mode;
        DrillContent content;
        // Goes to course().known, which supplies the glyphs the drill may use.
        int chapter;
        std::uint64_t seed;
        QString items;
    };
    const std::vector<Golden> goldens{
        {DrillMode::sending, DrillContent::single, 3, 0, "O|N|E|O|E|A|T|S"},
        {DrillMode::listening, DrillContent::letters, 4, 42,
         "OTANE|HTHNS|TIIIS|TEIEO|RESSE|AOHRO|HHSHS|NEAOE"},
        {DrillMode::sending, DrillContent::words, 2, 7, "AN|A|TITAN|TIN|ANT|TEE|TAN|IN"},
        {DrillMode::listening, DrillContent::callsigns, 13, 2026,
         "R3US|IF3XI|EF1Q|QR2K|ZX2MLK|DT2XV|E2HT|YL3EOE"},
        {DrillMode::sending, DrillContent::sentences, 20, 99,
         "WE WENT TO TOWN|SHE HAS A HAT|WHAT IS YOUR NAME?|I SEE THE STARS|THE OLD HOTEL IS ON THE "
         "ISLAND|HELLO WORLD|CQ CQ DE W1AW|73 AND GOOD LUCK"},
    };
    for (const Golden& golden : goldens) {
        SCOPED_TRACE(rawValue(golden.content).toStdString());
        const auto known = course().known(golden.chapter);
        // Two sessions with equal arguments must agree with each other, and the first must also
        // match the pinned text. A change in how the generator is consumed can keep the first
        // check passing and still break the second.
        DrillSession first = drill(golden.mode, golden.content, known, golden.seed);
        DrillSession second = drill(golden.mode, golden.content, known, golden.seed);
        const QStringList texts = run(first, 8);
        EXPECT_EQ(run(second, 8), texts);
        EXPECT_EQ(texts.join(u'|'), golden.items);
    }
}

TEST(DrillSession, ModeDecidesListenOrSendItems) {
    for (const DrillContent content : allDrillContents) {
        SCOPED_TRACE(rawValue(content).toStdString());
        const auto known = course().known(20);
        DrillSession listening = drill(DrillMode::listening, content, known, 5);
        DrillSession sending = drill(DrillMode::sending, content, known, 5);
        const auto heard = listening.nextItem();
        const auto keyed = sending.nextItem();
        // Both items are optional, so the test has to stop here before they are dereferenced
        // below.
        ASSERT_TRUE(heard && keyed);
        ASSERT_TRUE(std::holds_alternative<LearnItem::Listen>(heard->value));
        ASSERT_TRUE(std::holds_alternative<LearnItem::Send>(keyed->value));
        // The same generator draws give the same text either way.
        EXPECT_EQ(heard->text(), keyed->text());
        // Parsing the text back must give the same glyphs, which keeps an item's two forms in
        // step.
        EXPECT_EQ(heard->glyphs(), Course::glyphs(heard->text()).value());
        EXPECT_EQ(listening.current(), heard);
    }
}

TEST(DrillSession, SingleGlyphsNeverComeThreeTimesRunning) {
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        // Two known glyphs are the smallest set in which a third repeat can be avoided, because
        // the other glyph is there to take its place.
        DrillSession session = drill(DrillMode::sending, DrillContent::single, {E, T}, seed);
        std::vector<MorseGlyph> handed;
        for (int index = 0; index < 200; ++index) {
            const auto item = session.nextItem();
            ASSERT_EQ(item->glyphs().size(), 1U);
            handed.push_back(item->glyphs()[0]);
            // The history has one entry after the first item and two from the second on. Two are
            // enough to detect a third repeat.
            EXPECT_EQ(session.last().size(), std::min<std::size_t>(handed.size(), 2));
        }
        // Starts at 2 because each check looks back two places.
        for (std::size_t index = 2; index < handed.size(); ++index) {
            EXPECT_FALSE(handed[index] == handed[index - 1] && handed[index] == handed[index - 2])
                << "seed " << seed << " at " << index;
        }
        // Each glyph must take more than 60 of the 200 places, so a session that avoids triples
        // but strongly favours one glyph still fails.
        EXPECT_GT(std::ranges::count(handed, E), 60);
        EXPECT_GT(std::ranges::count(handed, T), 60);
    }
    // With a single known glyph there is no alternative, so the limit on repeats gives way and E
    // keeps coming.
    DrillSession alone = drill(DrillMode::sending, DrillContent::single, {E}, 3);
    EXPECT_EQ(run(alone, 5), (QStringList{"E", "E", "E", "E", "E"}));
}

TEST(DrillSession, LetterGroupsHoldFiveGlyphs) {
    DrillSession session = drill(DrillMode::listening, DrillContent::letters, {E, sk}, 8);
    bool sawProsign = false;
    for (int index = 0; index < 30; ++index) {
        const auto item = session.nextItem();
        // A prosign counts as one of the five glyphs, even though its text form, such as <SK>, is
        // four characters long.
        ASSERT_EQ(item->glyphs().size(), 5U);
        EXPECT_EQ(*item, LearnItem::listening(item->glyphs()));
        sawProsign = sawProsign || item->text().contains("<SK>");
    }
    EXPECT_TRUE(sawProsign);
}

TEST(DrillSession, WordsComeOnlyFromTheSendableCourseWords) {
    DrillSession session = drill(DrillMode::sending, DrillContent::words, course().known(1), 12);
    // Comparing vectors fixes the order of the pool as well as its content. The set at the end
    // checks something else: that 200 draws reach all seven words and nothing outside them.
    EXPECT_EQ(session.pool(), (std::vector<QString>{"A", "AT", "ATE", "EAT", "TEA", "TEE", "ETA"}));
    std::set<QString> seen;
    for (int index = 0; index < 200; ++index) {
        const auto item = session.nextItem();
        seen.insert(item->text());
        EXPECT_EQ(item->glyphs(), Course::glyphs(item->text()).value());
    }
    EXPECT_EQ(seen, (std::set<QString>{"A", "AT", "ATE", "EAT", "TEA", "TEE", "ETA"}));
}

TEST(DrillSession, AvailabilityFollowsTheKnownGlyphs) {
    struct Case {
        DrillContent content;
        int chapter; // 0: nothing known
        bool expected;
    };
    // The callsign rows pin the exact threshold: chapter 12 is not enough and chapter 13 is.
    // Single glyphs, letter groups and words already work from chapter 1, while sentences do not.
    const std::vector<Case> cases{
        {DrillContent::single, 0, false},    {DrillContent::single, 1, true},
        {DrillContent::letters, 0, false},   {DrillContent::letters, 1, true},
        {DrillContent::callsigns, 1, false}, {DrillContent::callsigns, 12, false},
        {DrillContent::callsigns, 13, true}, {DrillContent::callsigns, 20, true},
        {DrillContent::words, 0, false},     {DrillContent::words, 1, true},
        {DrillContent::sentences, 1, false}, {DrillContent::sentences, 4, true},
    };
    for (const Case& c : cases) {
        // Chapter 0 exists only in this table and is turned into an empty list here, so it is not
        // passed to the course.
        const auto known = c.chapter == 0 ? std::vector<MorseGlyph>{} : course().known(c.chapter);
        EXPECT_EQ(DrillSession::available(c.content, known, course()), c.expected)
            << rawValue(c.content).toStdString() << " through chapter " << c.chapter;
        // A drill that is not available hands out nothing.
        DrillSession session = drill(DrillMode::sending, c.content, known, 0);
        // The comparison works both ways: a drill reported as available must also hand out a first
        // item.
        EXPECT_EQ(session.nextItem().has_value(), c.expected);
    }
}

TEST(DrillSession, SubmitJudgesTheCurrentItemOnce) {
    DrillSession session = drill(DrillMode::sending, DrillContent::single, {E}, 4);
    // No item has been drawn yet, so this outcome has nothing to be judged against and yields no
    // attempts.
    EXPECT_TRUE(session.submit(ItemOutcome::skipped()).empty());
    session.nextItem();
    const auto attempts = session.submit(ItemOutcome::sent({{E, true, {}, 1, 20}}));
    EXPECT_EQ(attempts,
              (std::vector<RecordedAttempt>{{E, AttemptKind::send, true, std::nullopt, 20.0}}));
    EXPECT_EQ(session.current(), std::nullopt);
    // The first submit cleared the current item, so sending the same outcome again cannot record
    // it twice.
    EXPECT_TRUE(session.submit(ItemOutcome::sent({{E, true, {}, 1, 20}})).empty());
}

namespace {

// The chapter is fixed at 2, and the last test in this group depends on that number.
FocusSession focusOn(std::vector<MorseGlyph> focused, const std::vector<MorseGlyph>& known,
                     std::uint64_t seed) {
    return FocusSession(Focus{2, std::move(focused)}, known, course(), SplitMix64{seed});
}

} // namespace

TEST(FocusSession, ItemsFollowTheDailyCycle) {
    FocusSession session = focusOn({E, T}, {E, T, A}, 3);
    std::vector<std::size_t> sizes;
    for (int index = 0; index < 8; ++index) {
        const auto item = session.nextItem();
        EXPECT_EQ(*item, LearnItem::sending(item->glyphs()));
        sizes.push_back(item->glyphs().size());
    }
    // The cycle is four items long: three single glyphs, then a pair. Eight draws cover it twice,
    // and turn() counts the items handed out.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 1, 1, 2, 1, 1, 1, 2}));
    EXPECT_EQ(session.turn(), 8);
}

TEST(FocusSession, SplitsFocusedAndOtherGlyphs) {
    const FocusSession session = focusOn({T, E, T}, {E, A, T, A, sk}, 1);
    // Focused glyphs keep their first-seen order without repeats, so T, E, T becomes T, E. The
    // others are the known glyphs minus the focused ones, also without repeats: E, A, T, A, sk
    // leaves A, sk.
    EXPECT_EQ(session.focused(), (std::vector{T, E}));
    EXPECT_EQ(session.others(), (std::vector{A, sk}));
}

TEST(FocusSession, DrawsTheFocusedGlyphsMostOfTheTime) {
    FocusSession session = focusOn({E}, {E, T}, 21);
    int focused = 0;
    int total = 0;
    // 4000 items are 1000 rounds of three singles and a pair, which makes 5000 glyphs. That is a
    // large enough sample to hold the measured share within 0.02 of focusShare.
    for (int index = 0; index < 4000; ++index) {
        for (const MorseGlyph& g : session.nextItem()->glyphs()) {
            focused += g == E ? 1 : 0;
            total += 1;
        }
    }
    EXPECT_NEAR(static_cast<double>(focused) / total, FocusSession::focusShare, 0.02);

    // Here every known glyph is focused and there are no others to draw, so all draws must come
    // from the focused ones.
    FocusSession only = focusOn({E, T}, {E, T}, 2);
    for (int index = 0; index < 50; ++index) {
        for (const MorseGlyph& g : only.nextItem()->glyphs()) {
            EXPECT_TRUE(g == E || g == T);
        }
    }
}

TEST(FocusSession, AnEmptyFocusHandsOutNothing) {
    FocusSession session = focusOn({}, {E, T}, 0);
    // Known glyphs alone are not enough to make an item, and a failed draw leaves the turn counter
    // at 0.
    EXPECT_EQ(session.nextItem(), std::nullopt);
    EXPECT_EQ(session.turn(), 0);
    EXPECT_TRUE(session.submit(ItemOutcome::skipped()).empty());
}

TEST(FocusSession, SubmitJudgesTheCurrentItemOnce) {
    // The known list is empty, yet an item can still be drawn because the focused glyph is enough.
    FocusSession session = focusOn({E}, {}, 6);
    session.nextItem();
    // A last field of 0 is recorded as no value, whereas the 20 in the drill test came back as
    // 20.0.
    EXPECT_EQ(
        session.submit(ItemOutcome::sent({{E, false, {}, 1, 0}})),
        (std::vector<RecordedAttempt>{{E, AttemptKind::send, false, std::nullopt, std::nullopt}}));
    EXPECT_TRUE(session.submit(ItemOutcome::sent({{E, false, {}, 1, 0}})).empty());
}

TEST(FocusSession, OpenedAsksTheRecordAboutItsChapter) {
    LearnProgress progress;
    // A fresh record already counts chapter 1 as opened. Chapter 2 needs an entry in the opened
    // set, and inserting 2 does nothing for chapter 99.
    EXPECT_TRUE(FocusSession(Focus{1, {E}}, {}, course(), SplitMix64{}).opened(progress, course()));
    const FocusSession second = focusOn({E, T, A}, {}, 0);
    EXPECT_FALSE(second.opened(progress, course()));
    progress.opened.insert(2);
    EXPECT_TRUE(second.opened(progress, course()));
    EXPECT_FALSE(
        FocusSession(Focus{99, {E}}, {}, course(), SplitMix64{}).opened(progress, course()));
}
