#include "LearnRig.h"
#include "Support/ShellPrinters.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The Learn controller's lesson road, automatic advance and keyed letters, on the real
// instrument keyed by hand.

namespace kestrune {
namespace {

using test::LearnRig;
using test::metRecord;

const Day march7 = Day::fromDate(2026, 3, 7);

MorseGlyph glyph(const char* key) {
    return *MorseGlyph::fromKey(QString::fromUtf8(key));
}

MorseCode code(const char* text) {
    return *MorseTable::parse(QString::fromLatin1(text));
}

// Chapter 1 with its letters met: the lesson resumes at the single letters of the send step.
std::unique_ptr<LearnRig> atSendStep(LearnRig::Options options = {}) {
    LearnProgress record = metRecord({"E", "T", "A"});
    record.complete(LessonStep::meet, 1, march7);
    auto rig = LearnRig::with(record, std::move(options));
    EXPECT_TRUE(rig->learn->startLesson(1));
    EXPECT_EQ(rig->learn->lesson().value()->step, LessonStep::send);
    return rig;
}

const LessonModel& lesson(const LearnRig& rig) {
    return *rig.learn->lesson().value();
}

std::size_t attempts(const LearnRig& rig) {
    std::size_t count = 0;
    for (const auto& [key, stats] : rig.store->progress().characters) {
        count += stats.attempts.size();
    }
    return count;
}

// MARK: construction and subscriptions

TEST(LearnController, BuildingDeliversTheRecordTheSpeedAndThePlaceAtOnce) {
    LearnProgress record = metRecord({"E", "T", "A"}, {1});
    auto rig = LearnRig::with(record);
    const CourseModel& course = rig->learn->course().value();
    ASSERT_EQ(course.chapters.size(), 20u);
    EXPECT_EQ(course.chapters[0].state, ChapterState::current());
    EXPECT_EQ(rig->learn->progressModel().value().tiles.size(), 46u);
    const PracticeModel& practice = rig->learn->practice().value();
    EXPECT_EQ(practice.speed, MorseTiming(18, 8));
    EXPECT_EQ(practice.dailyCount, 3);
    EXPECT_TRUE(practice.available.at(DrillContent::single));
    EXPECT_FALSE(practice.available.at(DrillContent::sentences));
    // One publication of each model, not one per step of the build.
    EXPECT_EQ(rig->courses.size(), 1u);
    EXPECT_EQ(rig->practices.size(), 1u);
}

TEST(LearnController, OnlyANewTimingTouchesThePracticeSpeed) {
    LearnRig rig;
    const std::size_t before = rig.practices.size();
    rig.settings->modify([](AppSettings& s) { s.sound = SoundSettings(700, 0.5, false); });
    rig.settings->modify([](AppSettings& s) { s.instrument.timing = MorseTiming(18, 8); });
    EXPECT_EQ(rig.practices.size(), before);
    rig.settings->modify([](AppSettings& s) { s.instrument.timing = MorseTiming(25); });
    ASSERT_EQ(rig.practices.size(), before + 1);
    EXPECT_EQ(rig.practices.back().speed, MorseTiming(25));
    // The next playback sounds at the new speed: a dit of 1.2 / 25 s.
    ASSERT_TRUE(rig.learn->startLesson(1));
    const std::vector<SoundCall> calls = rig.sound->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_NEAR(calls.back().timeline.marks.at(0).duration, 1.2 / 25, 1e-9);
}

TEST(LearnController, ALessonLivesOnlyOnItsPlaceAndARunOnlyOnTheDrillPlace) {
    auto rig = atSendStep();
    rig->navigator.go(Place::makeLesson(1)); // the same place again keeps the lesson
    EXPECT_TRUE(rig->learn->lesson().value());
    rig->navigator.go(Place::makeLearn(LearnTab::progress));
    EXPECT_FALSE(rig->learn->lesson().value());
    EXPECT_EQ(rig->instrument.routing().keyContext, KeyContext::instrument);

    ASSERT_TRUE(rig->learn->startDrill(DrillMode::sending, DrillContent::single));
    rig->navigator.go(Place::makeDrill());
    EXPECT_TRUE(rig->learn->practice().value().running);
    rig->navigator.go(Place::makeHome());
    EXPECT_FALSE(rig->learn->practice().value().running);
    EXPECT_EQ(rig->navigator.place(), Place::makeHome());
}

TEST(LearnController, ActionsTimersAndPlaybacksOutlivingTheControllerDoNothing) {
    auto rig = atSendStep();
    rig->keyItem(); // an advance is pending
    const LessonActions actions = rig->learn->actions();
    rig->learn->replay(); // a playback is running
    rig->subscriptions.clear();
    rig->learn.reset();
    actions.onNext();
    actions.onAnswer(QStringLiteral("E"));
    actions.onTyped(QStringLiteral("E"));
    actions.onReplay();
    actions.onShowCode();
    actions.onPractise();
    rig->waitPlayback();
    rig->advance(2);
    rig->key("E");
    rig->navigator.go(Place::makeLearn(LearnTab::course));
    EXPECT_EQ(rig->navigator.place(), Place::makeLearn(LearnTab::course));
}

TEST(LearnController, EndingNoRunGoesNowhere) {
    LearnRig rig;
    rig.learn->endRun(Place::makeLearn(LearnTab::reference));
    EXPECT_EQ(rig.navigator.place(), Place::makeHome());
}

// MARK: the automatic advance

TEST(LearnController, ARightFirstAnswerMovesOnASecondLater) {
    auto rig = atSendStep();
    const int first = rig->item();
    rig->keyItem();
    const double answered = rig->letterTimes.back();
    ASSERT_TRUE(lesson(*rig).advance);
    rig->scheduler.advanceTo(answered + 0.999);
    EXPECT_EQ(rig->item(), first);
    rig->scheduler.advanceTo(answered + 1.0);
    EXPECT_EQ(rig->item(), first + 1);
    EXPECT_EQ(rig->learn->autoMoved(), answered + 1.0);
}

TEST(LearnController, AfterAWrongFirstLetterEvenARightOneDoesNotMoveOn) {
    auto rig = atSendStep();
    const int first = rig->item();
    rig->answerShown(false);
    EXPECT_FALSE(lesson(*rig).advance);
    rig->keyItem();
    EXPECT_FALSE(lesson(*rig).advance);
    rig->advance(3);
    EXPECT_EQ(rig->item(), first);
    // The strip shows the latest letter, right now, with the code shown since the wrong one.
    const auto& card = std::get<SendCard>(lesson(*rig).content.value);
    EXPECT_TRUE(card.grade->correct);
    EXPECT_TRUE(card.showsCode);
    EXPECT_EQ(lesson(*rig).done, 1);
}

TEST(LearnController, TheAdvanceWaitsForALetterStillBeingKeyedAndLandsWithIt) {
    auto rig = atSendStep();
    const int first = rig->item();
    const MorseGlyph target = *rig->learn->keyedLetter();
    rig->keyItem();
    const double answered = rig->letterTimes.back();
    // The learner keys the letter again and is still on it when the second is up.
    rig->keyAt(true, answered + 0.9);
    rig->keyAt(false, answered + 0.9 + LearnRig::dit);
    rig->scheduler.advanceTo(answered + 1.02);
    EXPECT_EQ(rig->item(), first);
    EXPECT_TRUE(rig->instrument.letterPending());
    // Looking again every 0.05 s; the item moves on the moment the letter closes.
    const std::size_t letters = rig->heard.letters.size();
    while (rig->heard.letters.size() == letters && rig->time.now() < answered + 4) {
        rig->advance(0.01);
    }
    EXPECT_EQ(rig->item(), first + 1);
    EXPECT_EQ(rig->learn->autoMoved(), rig->letterTimes.back());
    EXPECT_GT(rig->letterTimes.back(), answered + 1.05);
    EXPECT_EQ(rig->heard.letters.back().glyph, target);
}

// A scheduler that fires every timer early, as a coarse timer might.
Scheduler firingEarly(Scheduler inner, test::FakeClock) {
    return [inner](double delay, std::function<void()> action) {
        return inner(delay * 0.8, std::move(action));
    };
}

// A scheduler that takes a moment to arm a timer, which then fires right on time: the clock has
// moved on between arming and whatever the caller reads next.
Scheduler slowToArm(Scheduler inner, test::FakeClock clock) {
    return [inner, clock](double delay, std::function<void()> action) mutable {
        Cancel cancel = inner(delay, std::move(action));
        clock.advance(1e-6);
        return cancel;
    };
}

// A clock that moves on by a hair at every reading, as a live one does between two calls.
Clock creeping(Clock inner) {
    auto reads = std::make_shared<int>(0);
    return [inner, reads] { return inner() + 1e-7 * ++*reads; };
}

TEST(LearnController, AnAdvanceTimerThatFiresEarlyOrOnTimeStillMovesOn) {
    struct Case {
        const char* name;
        std::function<Scheduler(Scheduler, test::FakeClock)> schedule;
        std::function<Clock(Clock)> clock;
    };
    const std::vector<Case> cases{{"early timer", firingEarly, {}},
                                  {"on time, slow to arm", slowToArm, {}},
                                  {"on time, clock moving", {}, creeping},
                                  {"early timer, clock moving", firingEarly, creeping}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LearnRig::Options options;
        options.learnSchedule = c.schedule;
        options.learnClock = c.clock;
        auto rig = atSendStep(options);
        const int first = rig->item();
        rig->keyItem();
        const double answered = rig->letterTimes.back();
        rig->scheduler.advanceTo(answered + 0.99);
        EXPECT_EQ(rig->item(), first);
        rig->scheduler.advanceTo(answered + 1.01);
        EXPECT_EQ(rig->item(), first + 1);
        EXPECT_GE(rig->learn->autoMoved().value_or(0) - answered, 1.0 - 1e-9);
    }
}

TEST(LearnController, ATapRightAfterAnAutomaticAdvanceWasMeantForTheItemBefore) {
    auto rig = atSendStep();
    const LessonActions actions = rig->learn->actions();
    const int first = rig->item();
    rig->keyItem();
    rig->advance(1.0);
    ASSERT_EQ(rig->item(), first + 1);
    const double moved = *rig->learn->autoMoved();
    rig->scheduler.advanceTo(moved + 0.349);
    actions.onNext();
    actions.onPractise();
    EXPECT_EQ(rig->item(), first + 1);
    rig->scheduler.advanceTo(moved + 0.35);
    actions.onNext();
    EXPECT_EQ(rig->item(), first + 2);
}

TEST(LearnController, PractiseOnASummaryThatArrivedByItselfWaitsOutTheTapGuard) {
    auto rig = std::make_unique<LearnRig>();
    ASSERT_TRUE(rig->learn->startLesson(1));
    // The letters met, every later item skipped but the last, which is keyed right: the summary
    // comes with the automatic move, and the skipped letters still need practice.
    for (int guard = 0;
         guard < 40 && !std::holds_alternative<LessonSummary>(lesson(*rig).content.value);
         ++guard) {
        rig->waitPlayback();
        const LessonModel& shown = lesson(*rig);
        if (std::holds_alternative<MeetCard>(shown.content.value) ||
            (shown.step == LessonStep::words && shown.done + 1 == shown.total)) {
            rig->keyUntilItMovesOn();
        } else {
            rig->learn->next();
        }
    }
    const auto& summary = std::get<LessonSummary>(lesson(*rig).content.value);
    ASSERT_TRUE(summary.canPractise);
    const double moved = *rig->learn->autoMoved();
    const LessonActions actions = rig->learn->actions();

    rig->scheduler.advanceTo(moved + 0.349);
    actions.onPractise();
    EXPECT_FALSE(rig->learn->practice().value().running);
    ASSERT_TRUE(rig->learn->lesson().value());

    rig->scheduler.advanceTo(moved + LearnController::tapGuard);
    actions.onPractise();
    ASSERT_TRUE(rig->learn->practice().value().running);
    EXPECT_EQ(rig->learn->practice().value().running->title.left(11), "Practising ");
    EXPECT_FALSE(rig->learn->lesson().value());
}

TEST(LearnController, NextSkipsAnUnansweredItemWhichComesBackAtTheEndOfItsStep) {
    auto rig = atSendStep();
    const LessonContent skipped = lesson(*rig).content;
    const std::size_t before = attempts(*rig);
    EXPECT_EQ(lesson(*rig).total, LessonSession::sendItems);
    rig->learn->next();
    EXPECT_EQ(attempts(*rig), before);
    EXPECT_EQ(lesson(*rig).total, LessonSession::sendItems + 1);
    for (int k = 1; k < LessonSession::sendItems; ++k) {
        rig->keyItem();
        rig->advance(1.0);
    }
    EXPECT_EQ(lesson(*rig).content, skipped);
    EXPECT_EQ(lesson(*rig).done, LessonSession::sendItems);
}

// MARK: lessons

TEST(LearnController, ALessonStartsOverResumesOrSumsUpAsTheRecordSays) {
    struct Case {
        const char* name;
        LearnProgress record;
        std::optional<LessonStep> step; // none: the summary
    };
    LearnProgress partly = metRecord({"E", "T", "A"});
    partly.complete(LessonStep::meet, 1, march7);
    partly.complete(LessonStep::send, 1, march7);
    LearnProgress allStepsNotCompleted = metRecord({"E"});
    allStepsNotCompleted.lessons[1].steps = {LessonStep::meet, LessonStep::send, LessonStep::words};
    const std::vector<Case> cases{
        {"new", LearnProgress{}, LessonStep::meet},
        {"completed", metRecord({"E", "T", "A"}, {1}), LessonStep::meet},
        {"meet and send done", partly, LessonStep::words},
        {"every step done, not completed", allStepsNotCompleted, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rig = LearnRig::with(c.record);
        ASSERT_TRUE(rig->learn->startLesson(1));
        const bool summary = std::holds_alternative<LessonSummary>(lesson(*rig).content.value);
        EXPECT_EQ(summary, !c.step);
        if (c.step) {
            EXPECT_EQ(lesson(*rig).step, *c.step);
        }
    }
}

TEST(LearnController, ALockedOrMissingChapterDoesNotStart) {
    LearnRig rig;
    EXPECT_FALSE(rig.learn->startLesson(2));
    EXPECT_FALSE(rig.learn->startLesson(21));
    EXPECT_FALSE(rig.learn->startLesson(0));
    EXPECT_FALSE(rig.learn->lesson().value());
    EXPECT_EQ(rig.navigator.place(), Place::makeHome());
    EXPECT_FALSE(rig.learn->startFocus());
    // Chapter 3 is locked and chapter 2's lesson is not done: nothing.
    rig.learn->offerPractice(3);
    EXPECT_EQ(rig.navigator.place(), Place::makeHome());
    rig.learn->offerPractice(1);
    EXPECT_EQ(rig.navigator.place(), Place::makeLearn(LearnTab::practice));
}

TEST(LearnController, HomeStartsFocusPracticeOrTheSuggestedLesson) {
    auto fresh = std::make_unique<LearnRig>();
    fresh->learn->startFromHome();
    EXPECT_EQ(fresh->navigator.place(), Place::makeLesson(1));

    auto stuck = LearnRig::with(metRecord({"E", "T", "A"}, {1}));
    stuck->learn->startFromHome();
    EXPECT_EQ(stuck->navigator.place(), Place::makeDrill());
    EXPECT_EQ(stuck->learn->practice().value().running->title, "Practising E T A");
    // The course map offers the same focus for the locked chapter.
    stuck->navigator.go(Place::makeLearn(LearnTab::course));
    stuck->learn->offerPractice(2);
    EXPECT_EQ(stuck->navigator.place(), Place::makeDrill());
}

TEST(LearnController, TheLastChapterOpensNothingAndNeedsNothing) {
    LearnProgress record = metRecord({});
    for (int chapter = 1; chapter <= 19; ++chapter) {
        for (const MorseGlyph& g : Course::standard().chapters[chapter - 1].newGlyphs) {
            record.introduce(g, march7);
        }
        for (const LessonStep step : lessonOrder) {
            record.complete(step, chapter, march7);
        }
    }
    for (int chapter = 2; chapter <= 20; ++chapter) {
        record.opened.insert(chapter);
    }
    record.complete(LessonStep::meet, 20, march7);
    record.complete(LessonStep::send, 20, march7);
    auto rig = LearnRig::with(record);
    ASSERT_TRUE(rig->learn->startLesson(20));
    // The end-of-contact prosign is keyed as itself and shown by its label.
    for (int guard = 0;
         guard < 12 && !std::holds_alternative<LessonSummary>(lesson(*rig).content.value);
         ++guard) {
        rig->keyItem();
        rig->advance(1.1);
    }
    const auto& summary = std::get<LessonSummary>(lesson(*rig).content.value);
    EXPECT_EQ(summary.opened, std::nullopt);
    EXPECT_TRUE(summary.needs.empty());
    EXPECT_FALSE(summary.canPractise);
    EXPECT_EQ(summary.words.total, 3);
    // Chapters 5 and later get no guidance from the decoder.
    EXPECT_EQ(rig->learn->patience(), std::nullopt);
    EXPECT_EQ(rig->instrument.expected(), std::nullopt);
}

TEST(LearnController, ALessonRetakenOpensNothingNew) {
    LearnProgress record = metRecord({"E", "T", "A"}, {1});
    for (const char* key : {"E", "T", "A"}) {
        for (int k = 0; k < 3; ++k) {
            record.record(glyph(key), AttemptKind::send, true, std::nullopt, 10.0, march7);
        }
    }
    record.rememberOpened(Course::standard());
    auto rig = LearnRig::with(record);
    ASSERT_TRUE(rig->learn->startLesson(1));
    EXPECT_EQ(lesson(*rig).step, LessonStep::meet);
    for (int guard = 0;
         guard < 40 && !std::holds_alternative<LessonSummary>(lesson(*rig).content.value);
         ++guard) {
        rig->waitPlayback();
        rig->keyItem();
        rig->advance(1.1);
    }
    const auto& summary = std::get<LessonSummary>(lesson(*rig).content.value);
    EXPECT_EQ(summary.opened, std::nullopt);
    EXPECT_TRUE(summary.needs.empty());
}

TEST(LearnController, ASummaryNamesWhatTheNextChapterStillNeeds) {
    auto rig = std::make_unique<LearnRig>();
    ASSERT_TRUE(rig->learn->startLesson(1));
    // Every letter wrong and skipped: chapter 2 stays closed.
    for (int guard = 0;
         guard < 40 && !std::holds_alternative<LessonSummary>(lesson(*rig).content.value);
         ++guard) {
        rig->waitPlayback();
        if (std::holds_alternative<MeetCard>(lesson(*rig).content.value)) {
            rig->keyItem();
            rig->advance(1.1);
            continue;
        }
        rig->answerShown(false);
        rig->learn->next();
    }
    const auto& summary = std::get<LessonSummary>(lesson(*rig).content.value);
    EXPECT_EQ(summary.opened, std::nullopt);
    EXPECT_EQ(summary.needs, (std::vector<QString>{"E", "T", "A"}));
    EXPECT_TRUE(summary.canPractise);
    EXPECT_EQ(summary.send.correct, 0);
    EXPECT_EQ(summary.send.total, LessonSession::sendItems);
    // The practise action starts the focus practice on those letters.
    rig->advance(1);
    rig->learn->actions().onPractise();
    EXPECT_EQ(rig->learn->practice().value().running->title, "Practising E T A");
    EXPECT_FALSE(rig->learn->lesson().value());
}

// MARK: keyed letters

TEST(LearnController, AMeetItemTakesItsOwnLetterOnce) {
    LearnRig rig;
    ASSERT_TRUE(rig.learn->startLesson(1));
    rig.waitPlayback();
    const auto line = [&] { return std::get<MeetCard>(lesson(rig).content.value).line; };
    rig.key("T");
    EXPECT_EQ(line(), "That was T. Try E.");
    rig.key(code("......."));
    EXPECT_EQ(line(), "That was ·······. Try E.");
    EXPECT_EQ(attempts(rig), 0u);
    EXPECT_FALSE(lesson(rig).advance);

    rig.key("E");
    EXPECT_EQ(line(), "That’s E.");
    EXPECT_EQ(rig.attemptsOnDisk("E").size(), 0u); // not written before the debounce
    rig.advance(0.3);
    EXPECT_EQ(rig.attemptsOnDisk("E"), (std::vector<std::string>{"send+"}));
    rig.key("E");
    rig.advance(0.3);
    EXPECT_EQ(rig.attemptsOnDisk("E"), (std::vector<std::string>{"send+"}));
}

TEST(LearnController, ALetterBegunOnTheItemBeforeIsIgnored) {
    auto rig = atSendStep();
    const int first = rig->item();
    const MorseGlyph target = *rig->learn->keyedLetter();
    // The key goes down, Next is pressed while it is held, then it comes up on the next item.
    const double down = rig->time.now() + 0.1;
    rig->keyAt(true, down);
    rig->scheduler.advanceTo(down + 0.05);
    rig->learn->next();
    ASSERT_EQ(rig->item(), first + 1);
    const LessonModel shown = lesson(*rig);
    const bool dit = MorseTable::code(target)->front() == MorseSymbol::dit;
    rig->keyAt(false, down + (dit ? LearnRig::dit : 3 * LearnRig::dit));
    rig->advance(1.5);
    EXPECT_EQ(lesson(*rig), shown);
}

TEST(LearnController, ASingleLetterItemIsDecidedByItsFirstLetter) {
    auto rig = atSendStep();
    const MorseGlyph target = *rig->learn->keyedLetter();
    rig->keyItem();
    ASSERT_TRUE(lesson(*rig).advance);
    // A wrong letter within the second cancels the advance; the expected letter stays.
    rig->answerShown(false);
    EXPECT_FALSE(lesson(*rig).advance);
    EXPECT_EQ(rig->learn->keyedLetter(), target);
    const int item = rig->item();
    rig->advance(2);
    EXPECT_EQ(rig->item(), item);
    EXPECT_EQ(lesson(*rig).done, 1);
    // One attempt was recorded, the first.
    rig->advance(0.3);
    EXPECT_EQ(attempts(*rig), 1u);
}

TEST(LearnController, AWordIsJudgedWhenItsLastLetterLands) {
    LearnProgress record = metRecord({"E", "T", "A"});
    record.complete(LessonStep::meet, 1, march7);
    record.complete(LessonStep::send, 1, march7);
    auto rig = LearnRig::with(record);
    ASSERT_TRUE(rig->learn->startLesson(1));
    const auto word = [&] { return std::get<WordsCard>(lesson(*rig).content.value); };
    ASSERT_EQ(word().word, "AT");
    rig->learn->next();
    ASSERT_EQ(word().word, "ATE");
    EXPECT_EQ(rig->learn->keyedLetter(), glyph("A"));
    // The A is left out: letter by letter every strip is wrong, and the guide moves on.
    rig->key("T");
    rig->key("E");
    EXPECT_EQ(rig->learn->keyedLetter(), glyph("E"));
    EXPECT_EQ(rig->instrument.expected(), (Expectation{code("."), 1.2}));
    ASSERT_EQ(word().grades.size(), 2u);
    EXPECT_FALSE(word().grades[0].correct);
    EXPECT_FALSE(word().grades[1].correct);
    EXPECT_EQ(attempts(*rig), 0u);
    EXPECT_EQ(lesson(*rig).done, 1);
    rig->key("T");
    // Graded again as a whole: the A missing, the T and the E right, the extra T dropped.
    const auto grades = word().grades;
    ASSERT_EQ(grades.size(), 3u);
    EXPECT_FALSE(grades[0].correct);
    EXPECT_EQ(grades[0].elements.at(0).sent, std::nullopt);
    EXPECT_TRUE(grades[1].correct);
    EXPECT_TRUE(grades[2].correct);
    EXPECT_EQ(lesson(*rig).done, 2);
    EXPECT_FALSE(lesson(*rig).advance);
    EXPECT_EQ(rig->learn->keyedLetter(), std::nullopt);
    EXPECT_EQ(rig->instrument.expected(), std::nullopt);
    rig->advance(0.3);
    EXPECT_EQ(attempts(*rig), 3u);
    // Letters after the word is complete change nothing.
    const LessonModel complete = lesson(*rig);
    rig->key("E");
    EXPECT_EQ(lesson(*rig), complete);
}

TEST(LearnController, TheLearnSurfaceAloneGuidesTheDecoder) {
    auto rig = atSendStep();
    const MorseGlyph target = *rig->learn->keyedLetter();
    EXPECT_EQ(rig->instrument.expected(), (Expectation{*MorseTable::code(target), 1.2}));
    // Another place hears now and expects its own letter; the Learn controller leaves it be.
    InstrumentRouting write = rig->instrument.routing();
    write.surface = Surface::write;
    rig->instrument.route(write);
    const Expectation other{code("..."), 0.5};
    rig->instrument.expect(other, Surface::write);
    rig->learn->showCode();
    rig->learn->replay();
    EXPECT_EQ(rig->instrument.expected(), other);
}

TEST(LearnController, TheSendStepMeasuresTheHandAndTheWordsStepEmptiesThePool) {
    // Two one-letter words: too few letters to measure a hand on their own.
    Course course;
    course.chapters.push_back({1, {glyph("E"), glyph("T")}, {"E", "T"}});
    LearnProgress record = metRecord({"E", "T"});
    record.complete(LessonStep::meet, 1, march7);
    record.complete(LessonStep::send, 1, march7);
    LearnRig::Options options;
    options.course = &course;
    auto rig = LearnRig::with(record, options);
    ASSERT_TRUE(rig->learn->startLesson(1));
    // A word of one letter is still shown as a word.
    EXPECT_EQ(std::get<WordsCard>(lesson(*rig).content.value).word.value_or("").size(), 1);
    for (int k = 0; k < 2; ++k) {
        rig->keyItem();
        rig->advance(1.1);
    }
    ASSERT_TRUE(std::holds_alternative<LessonSummary>(lesson(*rig).content.value));
    EXPECT_EQ(rig->store->progress().handUnit(), std::nullopt);

    // The five letters of a send step do measure it.
    auto sending = atSendStep();
    for (int k = 0; k < LessonSession::sendItems; ++k) {
        sending->keyItem();
        sending->advance(1.1);
    }
    EXPECT_EQ(lesson(*sending).step, LessonStep::words);
    ASSERT_TRUE(sending->store->progress().handUnit());
    EXPECT_NEAR(*sending->store->progress().handUnit(), LearnRig::dit, 0.01);
}

} // namespace
} // namespace kestrune
