/*
 * Plans lessons from fixed seeds and plays them through as a learner would. The session hands out
 * the current item, takes an outcome for it, returns the attempts to record and moves on, until no
 * item is left. The tests check the planned items over many seeds, then the walk through the steps
 * with its positions, tallies and come-backs. Helpers build a session for a chapter and turn an
 * item into a right or wrong outcome, so each test states just the course of answers it needs.
 */
#include "MorseCore/LessonSession.h"

#include "MorseCore/SplitMix64.h"
#include "Support/SessionPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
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
const MorseGlyph N = glyph("N");
const MorseGlyph I = glyph("I");

const Course& course() {
    return Course::standard();
}

// Chapters are numbered from 1, so chapter 1 is index 0. The access is unchecked: the number must
// lie between 1 and the count of chapters, and 0 would wrap to a huge index.
const Chapter& chapter(int number) {
    return course().chapters[static_cast<std::size_t>(number - 1)];
}

LessonSession lesson(int number, std::uint64_t seed, std::set<LessonStep> done = {}) {
    return LessonSession(chapter(number), course(), SplitMix64{seed}, std::move(done));
}

// A correct meet item gives the plain `met` outcome. Everything else, a failed meet included,
// becomes a sent outcome with one grade per glyph, all sharing the same verdict: TEEN gives four
// grades. The 15 in each grade reappears in the recorded attempt that a later test compares.
ItemOutcome answer(const LearnItem& item, bool correct) {
    if (std::holds_alternative<LearnItem::Meet>(item.value) && correct) {
        return ItemOutcome::met();
    }
    std::vector<LetterGrade> grades;
    for (const MorseGlyph& target : item.glyphs()) {
        grades.push_back({target, correct, {}, 1, 15});
    }
    return ItemOutcome::sent(grades);
}

std::vector<QString> texts(const std::vector<LearnItem>& items) {
    std::vector<QString> result;
    for (const LearnItem& item : items) {
        result.push_back(item.text());
    }
    return result;
}

// Starting at index 2 keeps both look-backs in range, so lists shorter than three items give
// false. E, E, T, E is no run; E, E, E is.
bool threeInARow(const std::vector<LearnItem>& items) {
    for (std::size_t index = 2; index < items.size(); ++index) {
        if (items[index] == items[index - 1] && items[index] == items[index - 2]) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(LessonSession, ChapterOneGoesMeetSendWordsWithItsCountsAndGrades) {
    LessonSession session = lesson(1, 7);
    EXPECT_EQ(session.step(), LessonStep::meet);
    EXPECT_EQ(session.items(LessonStep::meet),
              (std::vector{LearnItem::meet(E, 1), LearnItem::meet(T, 1), LearnItem::meet(A, 1)}));
    EXPECT_TRUE(session.items(LessonStep::listen).empty());
    ASSERT_EQ(session.items(LessonStep::send).size(), 5U);
    ASSERT_EQ(session.items(LessonStep::words).size(), 3U);

    std::vector<LessonStep> stepsSeen;
    std::vector<LessonSession::Position> positions;
    std::vector<RecordedAttempt> recorded;
    // Submitting is what moves the session on, so step and position have to be read before it.
    // Read afterwards, they would describe the next item.
    while (const auto item = session.item()) {
        stepsSeen.push_back(session.step());
        positions.push_back(session.position());
        const auto attempts = session.submit(answer(*item, true));
        recorded.insert(recorded.end(), attempts.begin(), attempts.end());
    }

    const std::vector<LessonStep> expectedSteps{
        LessonStep::meet,  LessonStep::meet,  LessonStep::meet, LessonStep::send,
        LessonStep::send,  LessonStep::send,  LessonStep::send, LessonStep::send,
        LessonStep::words, LessonStep::words, LessonStep::words};
    EXPECT_EQ(stepsSeen, expectedSteps);
    // The index restarts with each step and the second number is that step's length, which gives 3
    // + 5 + 3 = 11 entries.
    EXPECT_EQ(positions, (std::vector<LessonSession::Position>{{0, 3},
                                                               {1, 3},
                                                               {2, 3},
                                                               {0, 5},
                                                               {1, 5},
                                                               {2, 5},
                                                               {3, 5},
                                                               {4, 5},
                                                               {0, 3},
                                                               {1, 3},
                                                               {2, 3}}));
    EXPECT_TRUE(session.isFinished());
    EXPECT_EQ(session.position(), (LessonSession::Position{0, 0}));
    EXPECT_EQ(session.stepsDone(),
              (std::set{LessonStep::meet, LessonStep::send, LessonStep::words}));
    EXPECT_EQ(session.tally(),
              (std::map<LessonStep, LessonSession::Tally>{{LessonStep::meet, {3, 3}},
                                                          {LessonStep::send, {5, 5}},
                                                          {LessonStep::words, {3, 3}}}));
    // Meet items answered with `met` record nothing; every keyed glyph is recorded.
    std::size_t keyed = 5;
    // The count starts at 5 because each send item here is a single glyph; each word then adds its
    // length. AT, TEA and TEE would make 5 + 2 + 3 + 3 = 13.
    for (const LearnItem& word : session.items(LessonStep::words)) {
        keyed += word.glyphs().size();
    }
    EXPECT_EQ(recorded.size(), keyed);
    EXPECT_TRUE(std::ranges::all_of(recorded, &RecordedAttempt::correct));
    // A finished session accepts a late outcome and gives back nothing to record.
    EXPECT_TRUE(session.submit(ItemOutcome::met()).empty());
}

TEST(LessonSession, ChapterOnePlansAreSoundForEverySeed) {
    const std::set<QString> chapterWords{"A", "AT", "ATE", "EAT", "TEA", "TEE", "ETA"};
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        const LessonSession session = lesson(1, seed);
        const auto send = session.items(LessonStep::send);
        ASSERT_EQ(send.size(), 5U);
        // Five sends for three glyphs: each must come at least once, which leaves two places to
        // chance.
        for (const MorseGlyph& glyph : {E, T, A}) {
            EXPECT_TRUE(std::ranges::count(send, LearnItem::send(glyph.key(), {glyph})) >= 1);
        }
        EXPECT_FALSE(threeInARow(send));

        const auto words = session.items(LessonStep::words);
        ASSERT_EQ(words.size(), 3U);
        GlyphSet covered;
        std::set<QString> distinct;
        for (const LearnItem& word : words) {
            EXPECT_TRUE(chapterWords.contains(word.text())) << word.text().toStdString();
            distinct.insert(word.text());
            for (const MorseGlyph& glyph : word.glyphs()) {
                covered.insert(glyph);
            }
        }
        EXPECT_EQ(distinct.size(), 3U);
        // With this word list, coverage follows from the words being distinct: only A and AT lack
        // E, only A lacks T, only TEE lacks A. A longer list could lose that property.
        EXPECT_EQ(covered, (GlyphSet{E, T, A}));
    }
}

// Pinned on purpose: a change here changes every learner's lesson for the same seed.
TEST(LessonSession, ASeedPlansTheSameLessonEveryTime) {
    const LessonSession first = lesson(2, 2026);
    EXPECT_EQ(texts(first.items(LessonStep::send)),
              (std::vector<QString>{"I", "A", "N", "A", "I"}));
    EXPECT_EQ(texts(first.items(LessonStep::words)), (std::vector<QString>{"IN", "TEEN", "TENT"}));
    EXPECT_EQ(lesson(2, 2026), first);
    // Five places filled from a handful of glyphs allow only so many lists, so two seeds may well
    // plan alike. The difference holds for this pair, and a change in planning may call for
    // another one.
    EXPECT_NE(lesson(2, 2027).items(LessonStep::send), first.items(LessonStep::send));
}

TEST(LessonSession, PlanningAdvancesOnlyTheSessionsOwnGenerator) {
    SplitMix64 generator{99};
    const LessonSession session(chapter(3), course(), generator, {});
    // The session draws from its own copy. If it advanced the caller's generator, this comparison
    // would fail and the second session below would start from another state.
    EXPECT_EQ(generator, SplitMix64{99});
    EXPECT_EQ(session, LessonSession(chapter(3), course(), generator, {}));
}

TEST(LessonSession, ChapterTwoDrawsHalfItsSendsFromTheNewGlyphs) {
    const std::vector<MorseGlyph> known = course().known(2);
    SplitMix64 generator{5};
    const auto many = LessonSession::draw(4000, known, {N, I}, generator);
    ASSERT_EQ(many.size(), 4000U);
    const auto fresh =
        std::ranges::count_if(many, [](const MorseGlyph& g) { return g == N || g == I; });
    // The tolerance lets between 1880 and 2120 of the 4000 draws be N or I.
    EXPECT_NEAR(static_cast<double>(fresh) / 4000, 0.5, 0.03);
    for (const MorseGlyph& glyph : known) {
        // Three older glyphs sharing half the draws would get about 667 each, and the two new ones
        // about 1000, so 300 catches a neglected glyph without tripping on chance.
        EXPECT_GT(std::ranges::count(many, glyph), 300) << glyph.key().toStdString();
    }

    // Weights alone would not do: a glyph drawn a quarter of the time is missing from five draws
    // in about 24 of 100 lessons (0.75 to the fifth). Each new glyph therefore needs a guaranteed
    // place.
    for (std::uint64_t seed = 0; seed < 200; ++seed) {
        const auto send = lesson(2, seed).items(LessonStep::send);
        EXPECT_GE(std::ranges::count(send, LearnItem::send("N", {N})), 1) << seed;
        EXPECT_GE(std::ranges::count(send, LearnItem::send("I", {I})), 1) << seed;
    }
}

TEST(LessonSession, DrawingHandlesDegenerateLists) {
    SplitMix64 generator{1};
    // An empty pool wins over the list of new glyphs: E is named as new but not known, so nothing
    // is drawn. A count of zero or below also gives an empty list.
    EXPECT_TRUE(LessonSession::draw(5, {}, {E}, generator).empty());
    EXPECT_TRUE(LessonSession::draw(0, {E, T}, {E}, generator).empty());
    EXPECT_TRUE(LessonSession::draw(-3, {E, T}, {E}, generator).empty());
    // One glyph known: nothing else to draw, so it may come every time.
    EXPECT_EQ(LessonSession::draw(4, {E}, {E}, generator), (std::vector{E, E, E, E}));
    EXPECT_EQ(LessonSession::draw(4, {E}, {}, generator), (std::vector{E, E, E, E}));
    // More new glyphs than draws: the first ones placed keep their place.
    const auto two = LessonSession::draw(2, {E, T, A}, {E, T, A}, generator);
    ASSERT_EQ(two.size(), 2U);
    EXPECT_NE(two[0], two[1]);
    // No glyph three times running, even when one glyph holds nearly all the weight.
    for (std::uint64_t seed = 0; seed < 100; ++seed) {
        SplitMix64 seeded{seed};
        // E is the only new glyph and so takes about half the draws. Independent draws would then
        // repeat it three times at roughly one place in eight, so the drawing itself has to break
        // up runs.
        const auto drawn = LessonSession::draw(30, {E, T, A, N, I}, {E}, seeded);
        for (std::size_t index = 2; index < drawn.size(); ++index) {
            EXPECT_FALSE(drawn[index] == drawn[index - 1] && drawn[index] == drawn[index - 2]);
        }
    }
}

TEST(LessonSession, ResumingSkipsDoneSteps) {
    const LessonSession words = lesson(3, 1, {LessonStep::meet, LessonStep::send});
    EXPECT_FALSE(words.isFinished());
    // The session opens at the first step that is not done, with its position counted from that
    // step's own start.
    EXPECT_EQ(words.step(), LessonStep::words);
    EXPECT_EQ(words.position(), (LessonSession::Position{0, 3}));

    const LessonSession done =
        lesson(3, 1, {LessonStep::meet, LessonStep::send, LessonStep::words});
    EXPECT_TRUE(done.isFinished());
    EXPECT_EQ(done.item(), std::nullopt);
    EXPECT_EQ(done.position(), (LessonSession::Position{0, 0}));

    // A recorded listen step plays no part.
    const LessonSession listen = lesson(3, 1, {LessonStep::listen, LessonStep::meet});
    EXPECT_EQ(listen.step(), LessonStep::send);
}

TEST(LessonSession, WrongPlannedAnswersComeBackAtMostTwicePerStep) {
    LessonSession session = lesson(1, 3, {LessonStep::meet});
    // This is a copy taken before the first answer, so its indexes keep naming the planned items
    // while come-backs are added to the session.
    const auto planned = session.items(LessonStep::send);
    ASSERT_EQ(session.position(), (LessonSession::Position{0, 5}));

    EXPECT_EQ(session.submit(answer(planned[0], false)).size(), 1U);
    // A wrong answer moves on by one and also appends the item, so the step grows from 5 to 6.
    EXPECT_EQ(session.position(), (LessonSession::Position{1, 6}));
    session.submit(answer(planned[1], false));
    session.submit(answer(planned[2], false)); // the third is not re-queued
    EXPECT_EQ(session.position(), (LessonSession::Position{3, 7}));
    session.submit(answer(planned[3], true));
    session.submit(answer(planned[4], true));
    // The tally counts planned items at their first answer: three wrong and two right give 2 of 5.
    // Come-backs leave it as it is.
    EXPECT_EQ(session.tally().at(LessonStep::send), (LessonSession::Tally{2, 5}));

    // The come-backs, in order; a wrong one is recorded but neither re-queued nor counted.
    EXPECT_EQ(session.item(), planned[0]);
    const auto attempts = session.submit(answer(planned[0], false));
    EXPECT_EQ(attempts, (std::vector<RecordedAttempt>{
                            {planned[0].glyphs()[0], AttemptKind::send, false, {}, 15.0}}));
    EXPECT_EQ(session.position(), (LessonSession::Position{6, 7}));
    EXPECT_EQ(session.item(), planned[1]);
    session.submit(answer(planned[1], true));
    EXPECT_EQ(session.tally().at(LessonStep::send), (LessonSession::Tally{2, 5}));
    // The step ends once its come-backs are used up, and counts as done even though planned
    // answers were wrong. Accuracy does not hold the learner back.
    EXPECT_EQ(session.step(), LessonStep::words);
    EXPECT_EQ(session.stepsDone(), (std::set{LessonStep::meet, LessonStep::send}));
}

TEST(LessonSession, ASkippedMeetComesBack) {
    LessonSession session = lesson(1, 3);
    EXPECT_TRUE(session.submit(ItemOutcome::skipped()).empty());
    // A skip records no attempt but is otherwise treated like a wrong answer: the item is
    // appended, making 4 instead of 3, and the tally shows 0 of 1.
    EXPECT_EQ(session.position(), (LessonSession::Position{1, 4}));
    EXPECT_EQ(session.tally().at(LessonStep::meet), (LessonSession::Tally{0, 1}));
}

TEST(LessonSession, UnsendableOwnWordsAreReplacedByEarlierChapters) {
    Course custom = course();
    // Each of these words needs a letter that the first two chapters do not teach, such as Z, so
    // none can be keyed. The change is made on a copy, which leaves the shared standard course
    // alone.
    custom.chapters[1].words = {"QUIZ", "JAZZ", "ZOO"};
    const LessonSession session(custom.chapters[1], custom, SplitMix64{4}, {});
    const auto words = session.items(LessonStep::words);
    ASSERT_EQ(words.size(), 3U);
    // Chapter one is the only earlier chapter, so all three replacements must come from its list.
    const QStringList chapterOne = custom.chapters[0].words;
    for (const LearnItem& word : words) {
        EXPECT_TRUE(chapterOne.contains(word.text())) << word.text().toStdString();
    }
}

TEST(LessonSession, AnEmptyChapterFinishesAtOnce) {
    Course custom;
    custom.chapters = {Chapter{1, {}, {}}};
    LessonSession session(custom.chapters[0], custom, SplitMix64{0}, {});
    // With no glyphs and no words every step is empty. Empty steps are passed over and marked done
    // on construction, so no item is ever current and the tally gets no entries.
    EXPECT_TRUE(session.isFinished());
    EXPECT_EQ(session.item(), std::nullopt);
    EXPECT_EQ(session.stepsDone(),
              (std::set{LessonStep::meet, LessonStep::send, LessonStep::words}));
    EXPECT_TRUE(session.submit(ItemOutcome::met()).empty());
    EXPECT_TRUE(session.tally().empty());
}
