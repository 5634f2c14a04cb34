#include "LearnRig.h"
#include "MorseApp/Support/StoreTestSupport.h"
#include "Support/ShellPrinters.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

// Practice runs, and what the controller makes of bad input.

namespace kestrune {
namespace {

using test::LearnRig;
using test::metRecord;

const Day march7 = Day::fromDate(2026, 3, 7);

TEST(LearnRun, NoDailyReviewAndNoDrillWithoutAGlyphMet) {
    LearnRig rig;
    EXPECT_EQ(rig.learn->practice().value().dailyCount, 0);
    for (const auto& [content, available] : rig.learn->practice().value().available) {
        EXPECT_FALSE(available) << rawValue(content).toStdString();
    }
    EXPECT_FALSE(rig.learn->startDaily());
    EXPECT_FALSE(rig.learn->startDrill(DrillMode::sending, DrillContent::single));
    EXPECT_EQ(rig.navigator.place(), Place::makeHome());
    EXPECT_FALSE(rig.learn->practice().value().running);
}

TEST(LearnRun, OnlyAKindWithMaterialCanBeChosen) {
    auto rig = LearnRig::with(metRecord({"E", "T", "A"}));
    rig->learn->setContent(DrillContent::sentences);
    EXPECT_EQ(rig->learn->practice().value().content, DrillContent::single);
    EXPECT_FALSE(rig->learn->startDrill(DrillMode::listening, DrillContent::callsigns));
    rig->learn->setContent(DrillContent::words);
    EXPECT_EQ(rig->learn->practice().value().content, DrillContent::words);
}

TEST(LearnRun, ADrillStartedDuringALessonClosesItAndHidesTheCode) {
    auto rig = LearnRig::with(metRecord({"E", "T", "A"}));
    ASSERT_TRUE(rig->learn->startLesson(1));
    const int lessonItem = rig->item();
    ASSERT_TRUE(rig->learn->startDrill(DrillMode::sending, DrillContent::single));
    EXPECT_FALSE(rig->learn->lesson().value());
    EXPECT_EQ(rig->navigator.place(), Place::makeDrill());
    const PracticeModel& practice = rig->learn->practice().value();
    EXPECT_EQ(practice.mode, DrillMode::sending);
    ASSERT_TRUE(practice.running);
    EXPECT_EQ(practice.running->item, lessonItem + 1);
    EXPECT_EQ(practice.running->title, "Sending drill");
    EXPECT_EQ(practice.running->limit, std::nullopt);
    EXPECT_FALSE(std::get<SendCard>(practice.running->content.value).showsCode);
    // A wrong letter shows it.
    rig->answerShown(false);
    EXPECT_TRUE(
        std::get<SendCard>(rig->learn->practice().value().running->content.value).showsCode);
}

TEST(LearnRun, LeavingADailyReviewEarlySettlesItOnce) {
    auto rig = LearnRig::with(metRecord({"E", "T", "A"}));
    ASSERT_TRUE(rig->learn->startDaily());
    EXPECT_EQ(rig->learn->practice().value().running->title, "Daily review");
    const double started = rig->time.now();
    while (rig->time.now() - started < 120) {
        rig->answerShown(true);
        rig->advance(1.1);
    }
    rig->navigator.go(Place::makeHome());
    EXPECT_FALSE(rig->learn->practice().value().running);
    const LearnProgress settled = rig->store->progress();
    for (const auto& [key, stats] : settled.characters) {
        EXPECT_EQ(stats.box, 2) << key.toStdString();
    }
    // Back again and away at once: nothing answered, nothing moves.
    ASSERT_TRUE(rig->learn->startDaily());
    rig->navigator.go(Place::makeLearn(LearnTab::course));
    EXPECT_EQ(rig->store->progress(), settled);
}

TEST(LearnRun, AnAnswerAfterTheFiveMinutesEndsTheReviewAtOnce) {
    auto rig = LearnRig::with(metRecord({"E", "T", "A"}));
    ASSERT_TRUE(rig->learn->startDaily());
    const double started = rig->time.now();
    rig->scheduler.advanceTo(started + 301);
    const PracticeRun waiting = *rig->learn->practice().value().running;
    EXPECT_FALSE(waiting.finished);
    EXPECT_EQ(waiting.elapsed, 300);
    EXPECT_EQ(waiting.item, rig->item());

    rig->keyItem();
    const PracticeRun& finished = *rig->learn->practice().value().running;
    EXPECT_TRUE(finished.finished);
    EXPECT_EQ(finished.item, waiting.item);
    EXPECT_TRUE(std::holds_alternative<SendCard>(finished.content.value) ||
                std::holds_alternative<WordsCard>(finished.content.value));
    EXPECT_EQ(finished.advance, std::nullopt);
    EXPECT_EQ(rig->learn->keyedLetter(), std::nullopt);
    // Its clock has stopped: nothing more is published.
    const std::size_t published = rig->practices.size();
    rig->advance(5);
    EXPECT_EQ(rig->practices.size(), published);
    rig->learn->actions().onNext();
    EXPECT_FALSE(rig->learn->practice().value().running);
    EXPECT_EQ(rig->navigator.place(), Place::makeLearn(LearnTab::practice));
}

// MARK: bad input

TEST(LearnRun, ADamagedProgressFileIsKeptAsideAndTheLearnerStartsAfresh) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString keptAs; // a name in the folder, or empty for a time-stamped backup
        const char* logged;
    };
    const std::vector<Case> cases{
        {"not JSON", "{\"version\": 1, \"characters\": ", {}, "starting fresh"},
        {"a newer version", "{\"version\": 2, \"characters\": {}}", "progress.json.v2.bak",
         "kept aside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        LearnRig::Options options;
        options.progressFile = c.bytes;
        LearnRig rig(options);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].contains(QString::fromUtf8(c.logged)));
        EXPECT_EQ(rig.store->progress(), LearnProgress{});
        EXPECT_EQ(rig.learn->course().value().chapters[0].state, ChapterState::current());
        QString kept = c.keptAs;
        if (kept.isEmpty()) {
            const QStringList stamped =
                QDir(rig.folder.path()).entryList({QStringLiteral("progress.json.*.bak")});
            ASSERT_EQ(stamped.size(), 1);
            kept = stamped[0];
        }
        QFile copy(rig.folder.filePath(kept));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.bytes);
        // Learning goes on and is saved.
        ASSERT_TRUE(rig.learn->startLesson(1));
        rig.waitPlayback();
        rig.keyItem();
        rig.advance(0.5);
        EXPECT_EQ(rig.attemptsOnDisk("E"), std::vector<std::string>{"send+"});
    }
}

TEST(LearnRun, AChapterWithoutWordsEndsAfterItsSingleLetters) {
    Course course;
    const MorseGlyph e = *MorseGlyph::fromKey(u"E");
    const MorseGlyph t = *MorseGlyph::fromKey(u"T");
    course.chapters.push_back({1, {e, t}, {}});
    course.chapters.push_back({2, {*MorseGlyph::fromKey(u"A")}, {}});
    LearnRig::Options options;
    options.course = &course;
    LearnRig rig(options);
    ASSERT_TRUE(rig.learn->startLesson(1));
    for (int guard = 0; guard < 20 && !std::holds_alternative<LessonSummary>(
                                          rig.learn->lesson().value()->content.value);
         ++guard) {
        rig.waitPlayback();
        rig.keyItem();
        rig.advance(1.1);
    }
    const auto& summary = std::get<LessonSummary>(rig.learn->lesson().value()->content.value);
    EXPECT_EQ(summary.words, (LessonSession::Tally{0, 0}));
    EXPECT_EQ(summary.send.total, LessonSession::sendItems);
    EXPECT_TRUE(rig.store->progress().lessons.at(1).completed);
}

TEST(LearnRun, AClockThatReadsNoNumberEndsTheReviewWithoutLooping) {
    LearnRig::Options options;
    options.learnClock = [](Clock) -> Clock {
        return [] { return std::numeric_limits<double>::quiet_NaN(); };
    };
    auto rig = LearnRig::with(metRecord({"E", "T", "A"}), options);
    rig->learn->startDaily();
    EXPECT_FALSE(rig->learn->practice().value().running);
    EXPECT_EQ(rig->navigator.place(), Place::makeLearn(LearnTab::practice));
    // A drill has no clock of its own: it runs, and its elapsed time shows as 0.
    ASSERT_TRUE(rig->learn->startDrill(DrillMode::listening, DrillContent::single));
    EXPECT_EQ(rig->learn->practice().value().running->elapsed, 0);
    rig->waitPlayback();
    rig->learn->typed(rig->lastPlayed());
    rig->advance(2);
    const auto& attempts = rig->store->progress().characters;
    bool recorded = false;
    for (const auto& [key, stats] : attempts) {
        for (const Attempt& attempt : stats.attempts) {
            recorded = true;
            EXPECT_EQ(attempt.seconds, 0.0) << key.toStdString();
        }
    }
    EXPECT_TRUE(recorded);
    EXPECT_LT(rig->scheduler.pending(), 10u);
}

TEST(LearnRun, ALetterThatSpellsNothingIsAWrongLetter) {
    auto rig = LearnRig::with(metRecord({"E", "T", "A"}));
    ASSERT_TRUE(rig->learn->startDrill(DrillMode::sending, DrillContent::single));
    rig->key(*MorseTable::parse(QStringLiteral(".......")));
    const auto& send = std::get<SendCard>(rig->learn->practice().value().running->content.value);
    ASSERT_TRUE(send.grade);
    EXPECT_FALSE(send.grade->correct);
    EXPECT_TRUE(send.showsCode);
}

} // namespace
} // namespace kestrune
