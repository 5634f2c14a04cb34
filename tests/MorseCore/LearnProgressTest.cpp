/*
 * Tests the rules LearnProgress applies in memory: numbering and trimming attempts, opening
 * chapters, moving glyphs between review boxes, and deriving speeds. Most tests build a record
 * through its own operations with the helpers below, then query it, against Course::standard()
 * where chapters matter. Two forms of record() behave differently: the one-attempt form just
 * stores the answer, while the form that takes a list and a course also remembers which chapters
 * are open. Tests use the first to set up a state without touching `opened`, and the second to
 * check what is remembered.
 */
#include "MorseCore/LearnProgress.h"

#include "Support/ProgressPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace kestrune;

namespace {

// The key has to name a known glyph, because the result is dereferenced without a check.
MorseGlyph glyph(const char* key) {
    return *MorseGlyph::fromKey(QString::fromUtf8(key));
}

// Keeps the order given, which matters because needs() and Focus are compared as ordered lists.
std::vector<MorseGlyph> glyphs(std::initializer_list<const char*> keys) {
    std::vector<MorseGlyph> list;
    for (const char* key : keys) {
        list.push_back(glyph(key));
    }
    return list;
}

// The default day for the helpers; tests that need other days count from it with adding().
const Day monday = Day::fromDate(2024, 5, 6);

// Records keyed answers of one glyph: 'R' right, 'W' wrong, in order.
void keyed(LearnProgress& progress, const char* key, const std::string& answers, Day day = monday) {
    // Every letter but 'R' counts as wrong, so a typing slip in a test string becomes a wrong
    // answer and isn't reported.
    for (const char answer : answers) {
        // The one-attempt form: it numbers and stores the answer but leaves `opened` untouched,
        // which some tests depend on.
        progress.record(glyph(key), AttemptKind::send, answer == 'R', std::nullopt, 12.0, day);
    }
}

// Marks every step on the same day, so that day also becomes the lesson's completion day.
void completeLesson(LearnProgress& progress, int chapter, Day day = monday) {
    for (const LessonStep step : lessonOrder) {
        progress.complete(step, chapter, day);
    }
}

std::vector<std::int64_t> openChapters(const LearnProgress& progress, const Course& course) {
    std::vector<std::int64_t> open;
    // Probes past both ends of the course, whose chapters run from 1 to 20, so a number outside it
    // that counted as open would show up in the result.
    for (std::int64_t number = -1; number <= 22; ++number) {
        if (progress.isUnlocked(number, course)) {
            open.push_back(number);
        }
    }
    return open;
}

std::vector<std::int64_t> sequencesOf(const std::vector<Attempt>& attempts) {
    std::vector<std::int64_t> sequences;
    for (const Attempt& attempt : attempts) {
        sequences.push_back(attempt.sequence);
    }
    return sequences;
}

// With nothing recorded, chapter 1 is open and suggested. There is no focus, since no completed
// lesson leads on to a next chapter.
TEST(LearnProgress, AnEmptyRecordOpensTheFirstChapterOnly) {
    const Course& course = Course::standard();
    const LearnProgress progress;
    EXPECT_EQ(openChapters(progress, course), std::vector<std::int64_t>{1});
    EXPECT_EQ(progress.suggestedChapter(course), 1);
    EXPECT_EQ(progress.focus(course), std::nullopt);
    EXPECT_FALSE(progress.courseDone(course));
    EXPECT_EQ(progress.currentWPM(), std::nullopt);
    EXPECT_TRUE(progress.needs(1, course).empty());
    EXPECT_EQ(progress.daysPractised(), 0);

    // A course without chapters has nothing open and doesn't count as done, although no chapter is
    // left to complete. The suggestion still falls back to 1.
    const Course none;
    EXPECT_TRUE(openChapters(progress, none).empty());
    EXPECT_FALSE(progress.courseDone(none));
    EXPECT_EQ(progress.suggestedChapter(none), 1);
}

TEST(LearnProgress, UnlockReadinessLooksAtTheLastTenSendAttempts) {
    // Readiness takes at least three sends and a share of right ones among the last ten that
    // reaches the bar: 3 of 4 passes, 7 of 10 doesn't. In "RRRRRRRRWWW" the first of eleven
    // answers falls out, leaving 7 of 10, not 8 of 11.
    const struct {
        const char* name;
        std::string sends;
        int listens; // right listen attempts recorded first
        bool ready;
        std::optional<double> accuracy;
    } cases[] = {
        {"three right one wrong", "RRRW", 0, true, 0.75},
        {"four right two wrong", "RRRRWW", 0, false, 4.0 / 6},
        {"two right is too few", "RR", 0, false, 1.0},
        {"eighty percent", "RRRRRRRRWW", 0, true, 0.8},
        {"seventy percent", "RRRRRRRRWWW", 0, false, 0.7},
        {"old wrongs fall out", "WWWWWRRRRRRRRRW", 0, true, 0.9},
        {"listening never counts", "", 10, false, std::nullopt},
        {"listening beside two right", "RR", 10, false, 1.0},
    };
    for (const auto& entry : cases) {
        LearnProgress progress;
        // Adding ten right listens to two right sends must leave the glyph unready with accuracy
        // 1.0, which shows that listening feeds neither figure.
        for (int i = 0; i < entry.listens; ++i) {
            progress.record(glyph("E"), AttemptKind::listen, true, 0.8, std::nullopt, monday);
        }
        keyed(progress, "E", entry.sends);
        const CharacterStats& stats = progress.characters.at(QStringLiteral("E"));
        EXPECT_EQ(stats.unlockReady(), entry.ready) << entry.name;
        // Stops the test when just one side has a value, so the dereference below is valid.
        ASSERT_EQ(stats.accuracy().has_value(), entry.accuracy.has_value()) << entry.name;
        if (entry.accuracy) {
            EXPECT_DOUBLE_EQ(*stats.accuracy(), *entry.accuracy) << entry.name;
        }
        // Counts every stored send, not just the last ten that accuracy looks at:
        // "WWWWWRRRRRRRRRW" gives 15. The strings stay below the 20 that are kept per kind.
        EXPECT_EQ(stats.keyed(), static_cast<int>(entry.sends.size())) << entry.name;
    }
}

TEST(LearnProgress, ChapterTwoOpensWhenTheFirstChaptersGlyphsAreReady) {
    const Course& course = Course::standard();
    LearnProgress progress;
    // E with 3 of 3 and T with 3 of 4 are ready; A is all right but has too few answers.
    keyed(progress, "E", "RRR");
    keyed(progress, "T", "RRRW");
    keyed(progress, "A", "RR");
    EXPECT_EQ(openChapters(progress, course), std::vector<std::int64_t>{1})
        << "chapter 1's lesson is not completed";

    completeLesson(progress, 1);
    EXPECT_EQ(openChapters(progress, course), std::vector<std::int64_t>{1});
    EXPECT_EQ(progress.needs(2, course), glyphs({"A"}));
    // Chapter 1 is completed and chapter 2 still closed, so the focus names chapter 2 with the
    // glyphs holding it back. T isn't listed despite its wrong answer.
    EXPECT_EQ(progress.focus(course), (Focus{2, glyphs({"A"})}));
    EXPECT_EQ(progress.suggestedChapter(course), 1);

    // The third right answer makes A ready. This form is given the course, so it also stores that
    // chapter 2 is now open.
    progress.record({RecordedAttempt{glyph("A"), AttemptKind::send, true, std::nullopt, 15.0}},
                    monday, course);
    EXPECT_EQ(openChapters(progress, course), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(progress.opened, (std::set<std::int64_t>{2}));
    EXPECT_EQ(progress.suggestedChapter(course), 2);
    // The focus disappears once chapter 2 is open, since chapter 2 itself isn't completed yet.
    EXPECT_EQ(progress.focus(course), std::nullopt);

    // Once found open it stays open, whatever later attempts say.
    std::vector<RecordedAttempt> wrong(
        10, RecordedAttempt{glyph("E"), AttemptKind::send, false, std::nullopt, 9.0});
    // Ten wrong answers push all of E's right ones out of the last ten.
    progress.record(wrong, monday.adding(1), course);
    EXPECT_FALSE(progress.characters.at(QStringLiteral("E")).unlockReady());
    // needs() goes by the current attempts and ignores that the chapter is open already, so a
    // non-empty result doesn't mean the chapter is closed.
    EXPECT_EQ(progress.needs(2, course), glyphs({"E"}));
    EXPECT_TRUE(progress.isUnlocked(2, course));
}

TEST(LearnProgress, RecordingRemembersChaptersOpenBeforeTheAttempts) {
    const Course& course = Course::standard();
    LearnProgress progress;
    // Everything here goes through calls that take no course, so chapter 2 is open by the rule
    // while `opened` stays empty.
    completeLesson(progress, 1);
    keyed(progress, "E", "RRR");
    keyed(progress, "T", "RRR");
    keyed(progress, "A", "RRR");
    ASSERT_TRUE(progress.isUnlocked(2, course));
    ASSERT_TRUE(progress.opened.empty()) << "the one-attempt form keeps no opened chapters";

    // These attempts close chapter 2 by the rule, but it was open when they came in.
    progress.record({RecordedAttempt{glyph("A"), AttemptKind::send, false, {}, {}},
                     RecordedAttempt{glyph("A"), AttemptKind::send, false, {}, {}}},
                    monday, course);
    // A now stands at RRRWW, 3 of 5 or 0.6, which is under the bar. Chapter 2 can be in the set
    // only because the check ran before the new attempts were stored; a check made just afterwards
    // would have lost it.
    EXPECT_EQ(progress.opened, (std::set<std::int64_t>{2}));
    EXPECT_TRUE(progress.isUnlocked(2, course));
}

TEST(LearnProgress, ALessonWithADoneStepIsOpen) {
    const Course& course = Course::standard();
    LearnProgress progress;
    // One done step opens its own chapter and none of those in between: 2 to 4 stay closed.
    progress.complete(LessonStep::meet, 5, monday);
    EXPECT_EQ(openChapters(progress, course), (std::vector<std::int64_t>{1, 5}));
    progress.complete(LessonStep::listen, 21, monday);
    EXPECT_FALSE(progress.isUnlocked(21, course)) << "no chapter of the course";
}

TEST(LearnProgress, SuggestsTheLastOpenChapterAndFocusesOnTheNext) {
    const Course& course = Course::standard();
    LearnProgress progress;
    // Chapters 2 and 3 are open through their done steps, though E, T and A have no attempts at
    // all.
    for (int chapter = 1; chapter <= 3; ++chapter) {
        completeLesson(progress, chapter);
    }
    keyed(progress, "S", "RRRR");
    // 2 of 4 right, so O alone holds chapter 4 back; S at 4 of 4 is ready and isn't named.
    keyed(progress, "O", "RRWW");
    EXPECT_EQ(openChapters(progress, course), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(progress.suggestedChapter(course), 3);
    EXPECT_EQ(progress.focus(course), (Focus{4, glyphs({"O"})}));

    // O now has twelve answers, of which the last ten are WWRRRRRRRR: 8 of 10, enough to open
    // chapter 4.
    keyed(progress, "O", "RRRRRRRR");
    EXPECT_EQ(progress.suggestedChapter(course), 4);
    EXPECT_EQ(progress.focus(course), std::nullopt) << "chapter 4 is not completed";

    for (int chapter = 4; chapter <= 19; ++chapter) {
        completeLesson(progress, chapter);
    }
    // Chapter 20 is still to be completed, so 19 finished lessons aren't enough.
    EXPECT_FALSE(progress.courseDone(course));
    completeLesson(progress, 20);
    EXPECT_TRUE(progress.courseDone(course));
    // With no chapter after the last, the suggestion stays at 20 and there is nothing to focus on.
    EXPECT_EQ(progress.suggestedChapter(course), 20);
    EXPECT_EQ(progress.focus(course), std::nullopt);
}

TEST(LearnProgress, CompletesALessonOnceAllItsStepsAreDone) {
    LearnProgress progress;
    progress.complete(LessonStep::meet, 3, monday);
    progress.complete(LessonStep::words, 3, monday.adding(1));
    EXPECT_EQ(progress.lessons.at(3).completed, std::nullopt);
    // Send is the last step the lesson needs, and it completes without listen. The day is fixed
    // here: the listen step added afterwards and the repeated send leave it at monday + 2.
    progress.complete(LessonStep::send, 3, monday.adding(2));
    progress.complete(LessonStep::listen, 3, monday.adding(3));
    progress.complete(LessonStep::send, 3, monday.adding(4));
    EXPECT_EQ(progress.lessons.at(3), (LessonRecord{{LessonStep::meet, LessonStep::listen,
                                                     LessonStep::send, LessonStep::words},
                                                    monday.adding(2)}));
}

TEST(LearnProgress, KeepsTheNewestTwentyAttemptsOfEachKind) {
    std::vector<Attempt> attempts;
    std::vector<std::int64_t> expected;
    for (std::int64_t sequence = 0; sequence < 28; ++sequence) {
        // Listen attempts at 3, 10 and 17; the rest are keyed.
        const bool listen = sequence == 3 || sequence == 10 || sequence == 17;
        attempts.push_back(Attempt{listen ? AttemptKind::listen : AttemptKind::send, true,
                                   std::nullopt, std::nullopt, monday, sequence});
        // Of the 25 keyed ones the first five fall away: 0, 1, 2, 4, 5.
        if (listen || sequence > 5) {
            expected.push_back(sequence);
        }
    }
    const CharacterStats::Trimmed trimmed = CharacterStats::trimmed(attempts);
    EXPECT_EQ(sequencesOf(trimmed.attempts), expected);
    EXPECT_TRUE(trimmed.dropped);

    // Leaves 17 keyed and 3 listened attempts. Neither kind exceeds 20, so the list comes back
    // whole and `dropped` is false.
    attempts.resize(20);
    const CharacterStats::Trimmed whole = CharacterStats::trimmed(attempts);
    EXPECT_EQ(whole.attempts, attempts);
    EXPECT_FALSE(whole.dropped);

    LearnProgress progress;
    for (const Attempt& attempt : attempts) {
        progress.record(glyph("K"), attempt.kind, attempt.correct, {}, {}, monday);
    }
    // 17 keyed attempts and ten more make 27, so record() trims them to 20 as they come in, while
    // the 3 older listened ones stay.
    keyed(progress, "K", std::string(10, 'R'));
    EXPECT_EQ(progress.characters.at(QStringLiteral("K")).attempts.size(), 23U)
        << "20 keyed and 3 listened";
}

TEST(LearnProgress, NumbersAttemptsInOrderAndNeverReusesANumber) {
    const Course& course = Course::standard();
    LearnProgress progress;
    // Starts from a number other than 0, so the test sees that numbering goes on from the counter.
    progress.nextSequence = 7;
    progress.record({RecordedAttempt{glyph("E"), AttemptKind::send, true, {}, 10.0},
                     RecordedAttempt{glyph("T"), AttemptKind::listen, false, 1.5, {}},
                     RecordedAttempt{glyph("E"), AttemptKind::listen, true, 0.5, {}}},
                    monday, course);
    // One counter runs through the batch across glyphs: E gets 7, T gets 8, E gets 9. This is what
    // lets attempts of different glyphs be put in order later.
    EXPECT_EQ(sequencesOf(progress.characters.at(QStringLiteral("E")).attempts),
              (std::vector<std::int64_t>{7, 9}));
    EXPECT_EQ(sequencesOf(progress.characters.at(QStringLiteral("T")).attempts),
              (std::vector<std::int64_t>{8}));
    EXPECT_EQ(progress.nextSequence, 10);
    EXPECT_EQ(progress.days, (std::set<Day>{monday}));
    // The first attempt of a glyph creates its record, in box 1, with the attempt's day as both
    // due and introduction day.
    EXPECT_EQ(progress.characters.at(QStringLiteral("T")),
              (CharacterStats{{Attempt{AttemptKind::listen, false, 1.5, std::nullopt, monday, 8}},
                              1,
                              monday,
                              monday}));

    const LearnProgress before = progress;
    // An empty batch changes nothing at all; in particular the later day isn't added to the
    // practice days.
    progress.record({}, monday.adding(1), course);
    EXPECT_EQ(progress, before);

    // At the end of the numbers the last one repeats rather than wrapping around.
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // Three answers for the last two numbers: the third gets the largest one again, and the
    // counter stays there. Adding one to it would overflow a signed integer.
    progress.nextSequence = largest - 1;
    keyed(progress, "A", "RWR");
    EXPECT_EQ(sequencesOf(progress.characters.at(QStringLiteral("A")).attempts),
              (std::vector<std::int64_t>{largest - 1, largest, largest}));
    EXPECT_EQ(progress.nextSequence, largest);
}

TEST(LearnProgress, IntroducesAGlyphOnce) {
    LearnProgress progress;
    progress.introduce(glyph("<SK>"), monday);
    // The second call finds the record and leaves it alone, so neither day moves to monday + 3.
    progress.introduce(glyph("<SK>"), monday.adding(3));
    EXPECT_EQ(progress.characters.at(QStringLiteral("<SK>")),
              (CharacterStats{{}, 1, monday, monday}));
    // Introducing a glyph isn't practice, so no day is counted.
    EXPECT_TRUE(progress.days.empty());
}

TEST(LearnProgress, KeepsOnlyFiniteMeasures) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    LearnProgress progress;
    // The attempt itself is kept and just the measures are cleared. A stored NaN would make a
    // record unequal to its own copy, and JSON has no way to write it.
    progress.record(glyph("E"), AttemptKind::listen, true, nan, infinity, monday);
    progress.record(glyph("E"), AttemptKind::send, true, -infinity, 14.0, monday);
    const auto& attempts = progress.characters.at(QStringLiteral("E")).attempts;
    EXPECT_EQ(attempts[0].seconds, std::nullopt);
    EXPECT_EQ(attempts[0].wpm, std::nullopt);
    EXPECT_EQ(attempts[1].seconds, std::nullopt);
    // Each measure is judged by itself: the infinite seconds beside it don't cost the valid speed.
    EXPECT_EQ(attempts[1].wpm, 14.0);
}

TEST(LearnProgress, AppliesAReviewToTheBoxes) {
    const Day started = Day::fromDate(2024, 6, 1);
    // A single answer changes nothing. From two on, 9 of 10 moves the glyph up a box, 8 of 10
    // holds it and 6 of 10 sends it back to box 1. Boxes 1, 2 and 3 wait 1, 2 and 4 days. When
    // promoted or held, the later of the old due day and the new one wins, so 10 beats 4; falling
    // back replaces it, so 20 becomes 1.
    const struct {
        const char* name;
        std::optional<int> box; // none: the glyph has no record
        int dueIn;              // days after `started`
        ReviewTally tally;
        std::optional<int> boxAfter; // none: still no record
        int dueInAfter;
    } cases[] = {
        {"one answer changes nothing", 2, 0, {1, 1}, 2, 0},
        {"one answer makes no record", std::nullopt, 0, {1, 1}, std::nullopt, 0},
        {"promoted", 2, 1, {9, 10}, 3, 4},
        {"promoted, a later due day stays", 2, 10, {9, 10}, 3, 10},
        {"falls back, to an earlier day", 4, 20, {6, 10}, 1, 1},
        {"held, the due day moves later", 3, 2, {8, 10}, 3, 4},
        {"held at the top, never earlier", 5, 30, {10, 10}, 5, 30},
        {"a new glyph is introduced", std::nullopt, 0, {2, 2}, 2, 2},
    };
    for (const auto& entry : cases) {
        LearnProgress progress;
        const MorseGlyph key = glyph("Q");
        if (entry.box) {
            // introduce() creates the record in box 1, and the next lines overwrite its box and
            // due day. The introduction day is set far from `started`, so a review that moved it
            // would be noticed.
            progress.introduce(key, started.adding(-40));
            progress.characters.at(QStringLiteral("Q")).box = *entry.box;
            progress.characters.at(QStringLiteral("Q")).due = started.adding(entry.dueIn);
        }
        progress.applySession({{key, entry.tally}}, started);
        const auto found = progress.characters.find(QStringLiteral("Q"));
        // Checks presence before anything goes through `found`, which is the end iterator where no
        // record is expected.
        ASSERT_EQ(found != progress.characters.end(), entry.boxAfter.has_value()) << entry.name;
        if (!entry.boxAfter) {
            continue;
        }
        EXPECT_EQ(found->second.box, *entry.boxAfter) << entry.name;
        EXPECT_EQ(found->second.due, started.adding(entry.dueInAfter)) << entry.name;
        // A glyph without a record counts as introduced on the day of the review.
        EXPECT_EQ(found->second.introduced, entry.box ? started.adding(-40) : started)
            << entry.name;
        // A review changes the boxes and leaves no attempts, so it can't affect accuracy or speed.
        EXPECT_TRUE(found->second.attempts.empty()) << entry.name;
    }
}

TEST(LearnProgress, HoldsTheHandUnitInItsRange) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // Finite values are clamped to 0.03 to 0.4, even a negative one. Infinity isn't clamped to the
    // upper end: like NaN and no value, it leaves the unit unset.
    const struct {
        std::optional<double> set;
        std::optional<double> held;
    } cases[] = {
        {0.01, 0.03},
        {0.03, 0.03},
        {-1.0, 0.03},
        {0.1, 0.1},
        {0.4, 0.4},
        {2.0, 0.4},
        {infinity, std::nullopt},
        {nan, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& entry : cases) {
        LearnProgress progress;
        // Starts from a valid value, so the last three cases show that the unit is cleared and not
        // merely left as it was.
        progress.setHandUnit(0.2);
        progress.setHandUnit(entry.set);
        EXPECT_EQ(progress.handUnit(), entry.held)
            << (entry.set ? std::to_string(*entry.set) : "none");
    }
}

TEST(LearnProgress, CurrentSpeedIsTheMedianOfTheLastTwentyKeyedSpeeds) {
    struct Try {
        const char* key;
        AttemptKind kind;
        std::optional<double> wpm;
    };
    // Makes a run of equal tries, so the median of a window tells which run the window covers.
    const auto speeds = [](const char* key, int count, double wpm) {
        return std::vector<Try>(static_cast<std::size_t>(count), Try{key, AttemptKind::send, wpm});
    };
    const struct {
        const char* name;
        std::vector<Try> tries;
        std::optional<double> wpm;
    } cases[] = {
        {"odd count",
         {{"E", AttemptKind::send, 10.0},
          {"T", AttemptKind::send, 30.0},
          {"E", AttemptKind::send, 20.0}},
         20.0},
        {"even count", {{"E", AttemptKind::send, 10.0}, {"E", AttemptKind::send, 20.0}}, 15.0},
        {"only keyed speeds count",
         {{"E", AttemptKind::send, 10.0},
          {"E", AttemptKind::send, std::nullopt},
          {"E", AttemptKind::listen, 90.0},
          {"E", AttemptKind::send, 20.0}},
         15.0},
        {"nothing keyed", {{"E", AttemptKind::listen, 90.0}}, std::nullopt},
        // "A" comes first among the records but was keyed last.
        {"the last twenty by sequence",
         [&] {
             // The first twenty are slow and the last twenty fast, so the window by sequence holds
             // only speeds of 30. A window taken from the end of the records in key order would
             // hold T's and give 10.
             std::vector<Try> tries = speeds("T", 20, 10.0);
             const auto later = speeds("A", 20, 30.0);
             tries.insert(tries.end(), later.begin(), later.end());
             return tries;
         }(),
         30.0},
    };
    for (const auto& entry : cases) {
        LearnProgress progress;
        // Sequence numbers follow the order of the list, so its last entries are the newest.
        for (const Try& attempt : entry.tries) {
            progress.record(glyph(attempt.key), attempt.kind, true, std::nullopt, attempt.wpm,
                            monday);
        }
        EXPECT_EQ(progress.currentWPM(), entry.wpm) << entry.name;
    }
}

TEST(LearnProgress, PerGlyphMediansUseTheLastTenMeasuredAttempts) {
    LearnProgress progress;
    for (int i = 1; i <= 12; ++i) {
        // Right and wrong listens alternate and both are measured. If wrong ones were left out,
        // the median below would be 7, from 2, 4, 6, 8, 10 and 12.
        progress.record(glyph("M"), AttemptKind::listen, i % 2 == 0, i, std::nullopt, monday);
        // Every third send has no speed, which leaves eight measured ones among twelve.
        progress.record(glyph("M"), AttemptKind::send, true, std::nullopt,
                        i % 3 == 0 ? std::nullopt : std::optional<double>(i), monday);
    }
    const CharacterStats& stats = progress.characters.at(QStringLiteral("M"));
    // The middle pair of 3 to 12 is 7 and 8; the two oldest measures fall outside the ten.
    EXPECT_EQ(stats.listenSeconds(), 7.5); // 3...12
    // The middle pair is 5 and 7. Attempts without a speed take no place in the window: cutting to
    // ten attempts first would lose 1 and 2 and give 7.5.
    EXPECT_EQ(stats.sendWPM(), 6.0);       // 1 2 4 5 7 8 10 11: all eight
    EXPECT_EQ(CharacterStats().listenSeconds(), std::nullopt);
}

TEST(LearnProgress, RebuildsOpenedChaptersByTheOlderRule) {
    const Course& course = Course::standard();
    // The older rule counts both kinds together: more than five answers, with 9 of the last ten
    // right enough and 8 not. "RRRRR" holds three right sends, which the current rule accepts, yet
    // it opens nothing here.
    const struct {
        const char* name;
        std::string answers; // of each of E, T and A, in both kinds alternately
        bool completed;
        std::set<std::int64_t> opened;
    } cases[] = {
        {"six of six right", "RRRRRR", true, {2}},
        {"five is too few", "RRRRR", false, {}},
        {"five is too few, completed", "RRRRR", true, {}},
        {"nine of ten right", "WRRRRRRRRR", true, {2}},
        {"eight of ten right", "WWRRRRRRRR", true, {}},
        {"old wrongs fall out", "WWWRRRRRRRRRR", true, {2}},
        {"not completed", "RRRRRR", false, {}},
    };
    for (const auto& entry : cases) {
        LearnProgress progress;
        for (const char* key : {"E", "T", "A"}) {
            // Starts with a send and switches after each answer, so six answers make three of each
            // kind.
            bool listen = false;
            for (const char answer : entry.answers) {
                progress.record(glyph(key), listen ? AttemptKind::listen : AttemptKind::send,
                                answer == 'R', std::nullopt, std::nullopt, monday);
                listen = !listen;
            }
        }
        if (entry.completed) {
            completeLesson(progress, 1);
        }
        // Works out the set from the record and returns it, without reading it from `opened`.
        EXPECT_EQ(LearnProgress::openedBefore(progress, course), entry.opened) << entry.name;
    }

    LearnProgress started;
    started.complete(LessonStep::listen, 7, monday);
    // A done step opens its own chapter under this rule too, without opening those before it.
    EXPECT_EQ(LearnProgress::openedBefore(started, course), (std::set<std::int64_t>{7}));
}

TEST(LearnProgress, MigratesOnlyTheCurrentVersion) {
    const nlohmann::json object = {{"version", 1}};
    EXPECT_EQ(LearnProgress::migrate(object, 1), object);
    for (const std::int64_t version : {0, 2, -3}) {
        // Versions below and above the current one are refused alike, and the error carries the
        // number that was asked for.
        EXPECT_EQ(LearnProgress::migrate(object, version),
                  std::unexpected(LearnProgress::FileError::makeUnknownVersion(version)));
    }
}

} // namespace
