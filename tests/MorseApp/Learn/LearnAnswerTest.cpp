/*
 * Drives the Learn controller with typed answers, replays, skips and stops, and reads the outcome
 * from its card models, the printed letters and the stored attempts. Many tests start from
 * listening(), which returns once the first item has finished sounding, so that answer times count
 * from a known moment. From there a test answers, moves the rig's clock and fetches the card
 * again. Waiting for the playback and advancing the clock are separate steps, and their order
 * decides which item is on the card and what time is recorded.
 */
#include "LearnRig.h"
#include "MorseApp/Learn/LearnModels.h"
#include "Support/ShellPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// Typed answers, playing and replaying, on the real instrument.

namespace kestrune {
namespace {

using test::LearnRig;
using test::metRecord;

const Day march7 = Day::fromDate(2026, 3, 7);

// The key must be one that fromKey knows, since the optional is dereferenced unchecked.
MorseGlyph glyph(const char* key) {
    return *MorseGlyph::fromKey(QString::fromUtf8(key));
}

// E, T and A met, a single-glyph listening drill running and its first item played out.
std::unique_ptr<LearnRig> listening(std::initializer_list<const char*> met = {"E", "T", "A"},
                                    bool earOnly = false) {
    // Ear-only is set before the drill starts, so it already holds for the first item. The start
    // is checked with EXPECT because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    auto rig = LearnRig::with(metRecord(met));
    rig->learn->setEarOnly(earOnly);
    EXPECT_TRUE(rig->learn->startDrill(DrillMode::listening, DrillContent::single));
    rig->waitPlayback();
    return rig;
}

// Needs a running drill that shows a listening item; for another kind of card std::get throws.
// Call it again after an action to read the current card.
const ListenCard& card(const LearnRig& rig) {
    return std::get<ListenCard>(rig.learn->practice().value().running->content.value);
}

// Gathers the listening attempts character by character and leaves out those of other kinds, such
// as keyed letters.
std::vector<Attempt> listens(const LearnRig& rig) {
    std::vector<Attempt> found;
    for (const auto& [key, stats] : rig.store->progress().characters) {
        for (const Attempt& attempt : stats.attempts) {
            if (attempt.kind == AttemptKind::listen) {
                found.push_back(attempt);
            }
        }
    }
    return found;
}

TEST(LearnAnswer, ARightAnswerShowsWhatWasHeardPrintsItAndMovesOn) {
    auto rig = listening();
    const QString played = rig->lastPlayed();
    EXPECT_EQ(rig->instrument.routing().keyContext, KeyContext::answer);
    EXPECT_TRUE(rig->printed().empty()); // held back until answered
    // Before the answer the card gives nothing away: no verdict and no heard faces.
    EXPECT_EQ(card(*rig), (ListenCard{"", std::nullopt, {}, {}}));

    // Blanks are no answer, whether submitted or typed, so an empty entry is not marked wrong.
    rig->learn->answer(QStringLiteral("  \t "));
    rig->learn->typed(QStringLiteral("   "));
    EXPECT_FALSE(card(*rig).verdict);

    // This quarter second after the end of the playback is the answer time expected in the record
    // below.
    rig->advance(0.25);
    const int item = rig->item();
    // Typing the right letter is enough, without a separate answer() call. Case does not matter:
    // the card shows the letter as it was played.
    rig->learn->typed(played.toLower());
    EXPECT_EQ(card(*rig).verdict, Verdict::makeCorrect());
    EXPECT_EQ(card(*rig).answer, played);
    EXPECT_EQ(card(*rig).heard,
              std::vector<GlyphFace>{LearnModels::face(*MorseGlyph::fromKey(played))});
    EXPECT_EQ(rig->printed(), std::vector<QString>{played});
    const auto recorded = listens(*rig);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_TRUE(recorded[0].correct);
    // A missing time becomes -1 and fails the check.
    EXPECT_NEAR(recorded[0].seconds.value_or(-1), 0.25, 0.05);
    // Answering again changes nothing.
    rig->learn->answer(QStringLiteral("Q"));
    EXPECT_EQ(card(*rig).verdict, Verdict::makeCorrect());
    // A right answer moves on by itself one second later.
    rig->advance(1.0);
    EXPECT_EQ(rig->item(), item + 1);
}

TEST(LearnAnswer, AWrongAnswerShowsTheSentTextAndPlaysItAgainWithItsLetters) {
    auto rig = listening();
    const QString played = rig->lastPlayed();
    // The repeat sends the same text, so lastPlayed() alone could not tell it from the first
    // playback; the number of calls can.
    const std::size_t plays = rig->sound->calls().size();
    // Q is not among the met letters, so it is wrong whether E, T or A was played.
    rig->learn->answer(QStringLiteral("q"));
    EXPECT_EQ(card(*rig).verdict, Verdict::makeWrong(played));
    EXPECT_EQ(card(*rig).answer, "Q");
    EXPECT_GT(rig->sound->calls().size(), plays);
    EXPECT_EQ(rig->lastPlayed(), played);
    rig->waitPlayback();
    // Printed once when revealed, once more as it sounded again.
    EXPECT_EQ(rig->printed(), (std::vector<QString>{played, played}));
    const auto recorded = listens(*rig);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_FALSE(recorded[0].correct);
    // A wrong answer waits for the learner.
    const int item = rig->item();
    // Three seconds is well past the one second after which a right answer would have moved on.
    rig->advance(3);
    EXPECT_EQ(rig->item(), item);
}

TEST(LearnAnswer, EarOnlyPracticeNeverPrintsTheLetters) {
    auto rig = listening({"E", "T", "A"}, true);
    // Covers three occasions for printing: the reveal after a wrong answer, the repeat that
    // follows it, and a replay on request.
    rig->learn->answer(QStringLiteral("Q"));
    rig->waitPlayback();
    rig->learn->replay();
    rig->waitPlayback();
    EXPECT_TRUE(rig->printed().empty());
    // The heard faces still show on the card.
    EXPECT_EQ(card(*rig).heard.size(), 1u);
}

TEST(LearnAnswer, TheAnswerTimeCountsFromTheEndOfTheLatestPlayback) {
    // Does not use listening(), which would wait for the end of the playback; the first answer has
    // to come while the item still sounds.
    auto rig = LearnRig::with(metRecord({"E", "T", "A"}));
    ASSERT_TRUE(rig->learn->startDrill(DrillMode::listening, DrillContent::single));
    // Typed while it still sounds: 0 s.
    rig->learn->typed(rig->lastPlayed());
    ASSERT_EQ(listens(*rig).size(), 1u);
    EXPECT_EQ(listens(*rig)[0].seconds, 0.0);

    // A replay before answering starts the clock again at its own end.
    rig->advance(1.0);
    rig->waitPlayback();
    // These two seconds must not count. Timed from the end of the first playback, the answer would
    // take at least 2.5 s; timed from the end of the replay it takes about 0.5 s.
    rig->advance(2);
    rig->learn->replay();
    rig->waitPlayback();
    // Read after the wait, so at or after the true end of the replay; the recorded time may
    // therefore be slightly above 0.5 s, and the upper bound leaves 0.05 s for that.
    const double ended = rig->time.now();
    rig->advance(0.5);
    rig->learn->typed(rig->lastPlayed());
    ASSERT_EQ(listens(*rig).size(), 2u);
    const double seconds = listens(*rig)[1].seconds.value_or(-1);
    EXPECT_GE(seconds, 0.5);
    EXPECT_LE(seconds, rig->time.now() - ended + 0.05);
}

TEST(LearnAnswer, ALabelOfTwoLettersWaitsForItsSecond) {
    // The glyph with the key + has the label AR, so with it among the met glyphs a typed A may be
    // a whole answer or the start of one.
    auto rig = listening({"E", "T", "A", "+"});
    const QString played = rig->lastPlayed();
    rig->learn->typed(QStringLiteral("a"));
    EXPECT_FALSE(card(*rig).verdict);
    // The space is dropped and the two letters complete the label, so the answer is judged at
    // once.
    rig->learn->typed(QStringLiteral("a r"));
    ASSERT_TRUE(card(*rig).verdict);
    EXPECT_EQ(card(*rig).answer, "AR");
    // The drill may have played any of the four glyphs, so the expected verdict depends on which
    // one it was.
    EXPECT_EQ(card(*rig).verdict->correct, played == u"+");
    EXPECT_EQ(card(*rig).prosigns, (std::vector<GlyphFace>{LearnModels::face(glyph("+"))}));

    // Return takes the A as typed.
    rig->advance(1.1);
    // If + was played, AR was right and the 1.1 s have already brought the next item, whose card
    // has no verdict. Otherwise the wrong answer still waits and Next is needed.
    if (card(*rig).verdict) {
        rig->learn->next();
    }
    rig->waitPlayback();
    rig->learn->typed(QStringLiteral("A"));
    EXPECT_FALSE(card(*rig).verdict);
    rig->learn->answer(QStringLiteral("A"));
    ASSERT_TRUE(card(*rig).verdict);
    EXPECT_EQ(card(*rig).answer, "A");
}

TEST(LearnAnswer, TypingElsewhereNeverAnswersByItself) {
    // Groups of letters by ear.
    auto groups = LearnRig::with(metRecord({"E", "T", "A"}));
    ASSERT_TRUE(groups->learn->startDrill(DrillMode::listening, DrillContent::letters));
    groups->waitPlayback();
    // A correct beginning of the group, yet typing alone brings no verdict here as it does for
    // single letters.
    groups->learn->typed(groups->lastPlayed().left(1));
    EXPECT_FALSE(card(*groups).verdict);

    // A lesson and a daily review.
    auto lesson = std::make_unique<LearnRig>();
    ASSERT_TRUE(lesson->learn->startLesson(1));
    // The whole model is copied, so any change to the lesson would show. Chapter 1 opens with E,
    // so the typed letter is ignored even though it is the one being taught.
    const auto before = lesson->learn->lesson().value();
    lesson->learn->typed(QStringLiteral("e"));
    lesson->learn->answer(QStringLiteral("e"));
    EXPECT_EQ(lesson->learn->lesson().value(), before);

    auto daily = LearnRig::with(metRecord({"E", "T", "A"}));
    ASSERT_TRUE(daily->learn->startDaily());
    const auto running = daily->learn->practice().value().running;
    daily->learn->typed(QStringLiteral("e"));
    EXPECT_EQ(daily->learn->practice().value().running, running);
}

TEST(LearnAnswer, NextOnAnUnheardItemPrintsItsHeldLettersAndRecordsNothing) {
    auto rig = listening();
    const QString played = rig->lastPlayed();
    const int item = rig->item();
    // Skipping prints the letters held back until now, but counts as neither right nor wrong.
    rig->learn->next();
    EXPECT_EQ(rig->printed(), std::vector<QString>{played});
    EXPECT_TRUE(listens(*rig).empty());
    EXPECT_EQ(rig->item(), item + 1);
}

TEST(LearnAnswer, AnOlderPlaybackLeavesANewItemAlone) {
    auto rig = listening();
    rig->learn->answer(QStringLiteral("Q")); // plays again
    ASSERT_TRUE(rig->instrument.sender().isSending());
    // The new item begins while the repeat of the old one is unfinished; the end of the old
    // playback must not start the answer clock of the new item.
    rig->learn->next(); // while it still sounds
    const int item = rig->item();
    rig->waitPlayback();
    rig->advance(0.3);
    rig->learn->typed(rig->lastPlayed());
    EXPECT_EQ(rig->item(), item);
    const auto recorded = listens(*rig);
    // The wrong Q on the first item and the right answer on the second. The 0.3 s below run from
    // the end of the second item's own playback.
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_NEAR(recorded[1].seconds.value_or(-1), 0.3, 0.05);
}

TEST(LearnAnswer, AProsignIsPlayedByItsKeyAndPrintedByItsLabel) {
    LearnProgress record = metRecord({});
    // Completes all steps of chapters 1 to 19 and opens 2 to 20, so that chapter 20 with its
    // prosign can be started.
    for (int chapter = 1; chapter <= 19; ++chapter) {
        for (const LessonStep step : lessonOrder) {
            record.complete(step, chapter, march7);
        }
        record.opened.insert(chapter + 1);
    }
    auto rig = LearnRig::with(record);
    ASSERT_TRUE(rig->learn->startLesson(20));
    const auto& meet = std::get<MeetCard>(rig->learn->lesson().value()->content.value);
    EXPECT_EQ(meet.face.label, "SK");
    EXPECT_EQ(meet.name, "End of contact");
    EXPECT_TRUE(meet.playing);
    // The key carries the angle brackets that mark a prosign; the tape below prints the label
    // without them.
    EXPECT_EQ(rig->lastPlayed(), "<SK>");
    rig->waitPlayback();
    EXPECT_EQ(rig->printed(), std::vector<QString>{"SK"});
    EXPECT_FALSE(std::get<MeetCard>(rig->learn->lesson().value()->content.value).playing);
    // Replay sounds it again, labels printed.
    rig->learn->replay();
    EXPECT_TRUE(std::get<MeetCard>(rig->learn->lesson().value()->content.value).playing);
    rig->waitPlayback();
    EXPECT_EQ(rig->printed(), (std::vector<QString>{"SK", "SK"}));
}

TEST(LearnAnswer, ReplayAndShowCodeKeepTheLearnerOnTheItem) {
    auto rig = LearnRig::with(metRecord({"E", "T", "A"}));
    ASSERT_TRUE(rig->learn->startDrill(DrillMode::sending, DrillContent::single));
    // Returns a copy of the current card, so each call sees the state after the latest action.
    const auto send = [&] {
        return std::get<SendCard>(rig->learn->practice().value().running->content.value);
    };
    EXPECT_FALSE(send().showsCode);
    const MorseGlyph target = *rig->learn->keyedLetter();

    rig->keyItem();
    ASSERT_TRUE(rig->learn->practice().value().running->advance);
    std::vector<QString> printed = rig->printed(); // the keyed letter
    // Asking to hear the item again cancels the pending advance; otherwise the item would change
    // one second after the keyed letter, perhaps in the middle of the replay.
    rig->learn->replay();
    EXPECT_FALSE(rig->learn->practice().value().running->advance);
    EXPECT_EQ(rig->lastPlayed(), target.key());
    rig->waitPlayback();
    // The replay prints the target's label after the letter the learner keyed, so both stand on
    // the tape.
    printed.push_back(Course::label(target));
    EXPECT_EQ(rig->printed(), printed);
    const int item = rig->item();
    rig->advance(2);
    EXPECT_EQ(rig->item(), item);

    rig->learn->next();
    rig->keyItem();
    ASSERT_TRUE(rig->learn->practice().value().running->advance);
    // Showing the code cancels the advance as well, which leaves time to read it. Keying the item
    // again does not hide the code.
    rig->learn->showCode();
    EXPECT_FALSE(rig->learn->practice().value().running->advance);
    EXPECT_TRUE(send().showsCode);
    rig->keyItem();
    EXPECT_TRUE(send().showsCode);
}

TEST(LearnAnswer, StopCutsAPlaybackAndAPendingAdvance) {
    LearnRig rig;
    ASSERT_TRUE(rig.learn->startLesson(1));
    ASSERT_TRUE(rig.instrument.sender().isSending());
    // Stop ends the playback but keeps the lesson: the item can still be keyed, and a right letter
    // sets a new advance for the second stop to cancel.
    rig.learn->stop();
    EXPECT_FALSE(rig.instrument.sender().isSending());
    EXPECT_FALSE(std::get<MeetCard>(rig.learn->lesson().value()->content.value).playing);
    rig.keyItem();
    ASSERT_TRUE(rig.learn->lesson().value()->advance);
    rig.learn->stop();
    EXPECT_FALSE(rig.learn->lesson().value()->advance);
    const int item = rig.item();
    rig.advance(2);
    EXPECT_EQ(rig.item(), item);
}

TEST(LearnAnswer, AGlyphWithoutACodeIsShownButNeitherPlayedNorGuided) {
    Course course;
    // The first glyph has no Morse code, the second is an ordinary E, to show that the lesson can
    // go on after it. The rig gets a pointer to this course, so the course is declared first and
    // outlives it.
    course.chapters.push_back({1, {MorseGlyph::character(QStringLiteral("é")), glyph("E")}, {}});
    LearnRig::Options options;
    options.course = &course;
    LearnRig rig(options);
    ASSERT_TRUE(rig.learn->startLesson(1));
    const auto& meet = std::get<MeetCard>(rig.learn->lesson().value()->content.value);
    EXPECT_EQ(meet.face, (GlyphFace{"é", {}}));
    EXPECT_FALSE(meet.playing);
    EXPECT_FALSE(rig.instrument.sender().isSending());
    // Without a code there is nothing for the decoder to expect.
    EXPECT_EQ(rig.instrument.expected(), std::nullopt);
    rig.key("E");
    EXPECT_EQ(std::get<MeetCard>(rig.learn->lesson().value()->content.value).line,
              "That was E. Try é.");
    // No keyed letter can match é, so Next is the way on to the E.
    rig.learn->next();
    EXPECT_EQ(std::get<MeetCard>(rig.learn->lesson().value()->content.value).face.label, "E");
}

TEST(LearnAnswer, AnswersOfCharactersTheCourseDoesNotTeachAreWrong) {
    auto rig = listening();
    const QString played = rig->lastPlayed();
    rig->learn->answer(QStringLiteral("é~"));
    // Characters outside the course are kept in the answer, not dropped: é is raised to É, and ~
    // has no upper case and stays.
    EXPECT_EQ(card(*rig).answer, "É~");
    EXPECT_EQ(card(*rig).verdict, Verdict::makeWrong(played));
}

} // namespace
} // namespace kestrune
