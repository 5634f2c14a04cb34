#include "GoldenFile.h"
#include "LearnRig.h"
#include "Support/ShellPrinters.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// The Learn road end to end on virtual time: the real instrument keyed by hand, the real stores
// in a temporary folder, and every model the controller publishes.

namespace kestrune {
namespace {

using test::LearnRig;

const Day march7 = Day::fromDate(2026, 3, 7);

MorseGlyph glyph(const char* key) {
    return *MorseGlyph::fromKey(QString::fromUtf8(key));
}

bool onSummary(const LearnRig& rig) {
    const auto& model = rig.learn->lesson().value();
    return model && std::holds_alternative<LessonSummary>(model->content.value);
}

// Answers every item of the lesson on screen until its summary shows; `right` decides per item
// number.
void takeLesson(LearnRig& rig, const std::function<bool(int)>& right = {}) {
    for (int guard = 0; guard < 80 && rig.learn->lesson().value() && !onSummary(rig); ++guard) {
        rig.waitPlayback();
        const int item = rig.learn->lesson().value()->item;
        const bool answerRight = !right || right(item);
        rig.answerShown(answerRight);
        rig.advance(1.1);
        if (!answerRight && rig.learn->lesson().value() &&
            rig.learn->lesson().value()->item == item) {
            rig.learn->next(); // a wrong answer stays until the learner moves on
        }
    }
    ASSERT_TRUE(onSummary(rig));
}

// The state of each run item as it was left: the last run model published for its number.
nlohmann::json runItems(const LearnRig& rig, std::size_t from = 0) {
    std::map<int, nlohmann::json> last;
    std::vector<int> order;
    for (std::size_t k = from; k < rig.practices.size(); ++k) {
        const auto& running = rig.practices[k].running;
        if (!running) {
            continue;
        }
        if (!last.contains(running->item)) {
            order.push_back(running->item);
        }
        last[running->item] = test::run(*running);
    }
    nlohmann::json items = nlohmann::json::array();
    for (const int number : order) {
        items.push_back(last[number]);
    }
    return items;
}

const CharacterStats& stats(const LearnRig& rig, const char* key) {
    return rig.store->progress().characters.at(QString::fromUtf8(key));
}

TEST(LearnFlow, ChapterOneFromMeetingTheLettersToKeyingWords) {
    LearnRig rig;
    ASSERT_TRUE(rig.learn->startLesson(1));
    EXPECT_EQ(rig.navigator.place(), Place::makeLesson(1));
    // The first letter is met: it sounds once with its label under its marks.
    ASSERT_TRUE(rig.learn->lesson().value());
    EXPECT_EQ(rig.learn->lesson().value()->content,
              (LessonContent{MeetCard{
                  {"E", {MorseSymbol::dit}}, std::nullopt, true, QStringLiteral("Key it once.")}}));
    EXPECT_EQ(rig.lastPlayed(), "E");
    // The decoder waits patiently for the expected E.
    EXPECT_EQ(rig.instrument.expected(), (Expectation{{MorseSymbol::dit}, 1.2}));

    takeLesson(rig);

    const LessonModel summary = *rig.learn->lesson().value();
    EXPECT_EQ(summary.content, (LessonContent{LessonSummary{{5, 5}, {3, 3}, 2, {}, false}}));
    test::expectGolden("chapter 1 lesson, seed 7", test::list(rig.lessons, test::lesson));

    // Every keyed letter is in the record, written a debounce after the last change.
    rig.advance(1);
    std::size_t attempts = 0;
    for (const char* key : {"E", "T", "A"}) {
        const auto onDisk = rig.attemptsOnDisk(QString::fromUtf8(key));
        EXPECT_FALSE(onDisk.empty()) << key;
        for (const std::string& attempt : onDisk) {
            EXPECT_EQ(attempt, "send+") << key;
        }
        attempts += onDisk.size();
    }
    // Three meets, five single letters, and the words AT, ATE and EAT.
    EXPECT_EQ(attempts, 3u + 5u + 8u);
    test::expectDebouncedWrites(rig);
    ProgressStore reread(rig.folder.path());
    const LearnProgress& record = reread.progress();
    EXPECT_EQ(record, rig.store->progress());
    ASSERT_TRUE(record.lessons.contains(1));
    EXPECT_EQ(record.lessons.at(1).completed, march7);
    EXPECT_EQ(record.days, std::set<Day>{march7});
    ASSERT_TRUE(record.handUnit());
    EXPECT_NEAR(*record.handUnit(), LearnRig::dit, 0.01);
    EXPECT_TRUE(record.opened.contains(2));

    // Next on the summary closes the lesson and shows the course map, chapter 2 now current.
    rig.learn->next();
    EXPECT_EQ(rig.learn->lesson().value(), std::nullopt);
    EXPECT_EQ(rig.navigator.place(), Place::makeLearn(LearnTab::course));
    const auto& chapters = rig.learn->course().value().chapters;
    EXPECT_EQ(chapters[0].state, ChapterState::done());
    EXPECT_EQ(chapters[1].state, ChapterState::current());
    EXPECT_EQ(rig.instrument.expected(), std::nullopt);
}

TEST(LearnFlow, DailyReviewRunsFiveMinutesAndMovesTheBoxes) {
    LearnRig rig;
    ASSERT_TRUE(rig.learn->startLesson(1));
    takeLesson(rig);
    rig.learn->next();
    const std::size_t from = rig.practices.size();
    EXPECT_EQ(rig.learn->practice().value().dailyCount, 3);

    int speedCalls = 0;
    int contentCalls = 0;
    const Subscription speed =
        rig.learn->practice().subscribePart([](const PracticeModel& model) { return model.speed; },
                                            [&](const MorseTiming&) { ++speedCalls; });
    const Subscription content = rig.learn->practice().subscribePart(
        [](const PracticeModel& model) {
            return model.running ? std::optional(model.running->content) : std::nullopt;
        },
        [&](const std::optional<LessonContent>&) { ++contentCalls; });

    const double started = rig.time.now();
    ASSERT_TRUE(rig.learn->startDaily());
    EXPECT_EQ(rig.navigator.place(), Place::makeDrill());

    // An item left alone: the clock republishes every second, the answer field and the speed
    // hear nothing.
    const std::size_t publishedBefore = rig.practices.size();
    const int contentBefore = contentCalls;
    rig.advance(5);
    EXPECT_EQ(rig.practices.size(), publishedBefore + 5);
    EXPECT_EQ(contentCalls, contentBefore);
    EXPECT_EQ(speedCalls, 1);

    // Answer until the five minutes are nearly up; the fifth item goes wrong and is skipped.
    int answered = 0;
    while (rig.time.now() - started < 296) {
        const int item = rig.learn->practice().value().running->item;
        const bool right = ++answered != 5;
        rig.answerShown(right);
        rig.advance(1.1);
        if (!right) {
            rig.learn->next();
        }
        ASSERT_TRUE(rig.learn->practice().value().running) << "item " << item;
    }
    // The time runs out while an item waits: it stays until the learner moves on.
    rig.advance(310 - (rig.time.now() - started));
    const PracticeRun waiting = *rig.learn->practice().value().running;
    EXPECT_EQ(waiting.elapsed, 300);
    EXPECT_EQ(waiting.limit, 300);
    EXPECT_FALSE(waiting.finished);
    EXPECT_TRUE(std::holds_alternative<SendCard>(waiting.content.value) ||
                std::holds_alternative<WordsCard>(waiting.content.value));

    rig.learn->next();
    const PracticeRun done = *rig.learn->practice().value().running;
    EXPECT_TRUE(done.finished);
    EXPECT_EQ(done.content,
              (LessonContent{DoneCard{QStringLiteral("Daily review done. See you tomorrow.")}}));
    for (std::size_t k = from; k < rig.practices.size(); ++k) {
        if (const auto& running = rig.practices[k].running) {
            EXPECT_LE(running->elapsed, 300);
            EXPECT_EQ(running->limit, 300);
        }
    }
    test::expectGolden("daily review, seed 7", runItems(rig, from));

    // The review settled once: each glyph, answered often and well, moved up a box, due again
    // two days after the day the review began.
    for (const char* key : {"E", "T", "A"}) {
        EXPECT_EQ(stats(rig, key).box, 2) << key;
        EXPECT_EQ(stats(rig, key).due, march7.adding(2)) << key;
    }
    rig.learn->next();
    EXPECT_FALSE(rig.learn->practice().value().running);
    EXPECT_EQ(rig.navigator.place(), Place::makeLearn(LearnTab::practice));
    EXPECT_EQ(speedCalls, 1);
    rig.advance(1);
    test::expectDebouncedWrites(rig);
    EXPECT_EQ(ProgressStore(rig.folder.path()).progress(), rig.store->progress());
}

TEST(LearnFlow, ListeningAndSendingDrills) {
    LearnRig rig;
    ASSERT_TRUE(rig.learn->startLesson(1));
    takeLesson(rig);
    rig.learn->next();

    // Single glyphs by ear: a typed letter answers at once, lower case or not.
    const std::size_t from = rig.practices.size();
    ASSERT_TRUE(rig.learn->startDrill(DrillMode::listening, DrillContent::single));
    EXPECT_EQ(rig.navigator.place(), Place::makeDrill());
    for (int k = 0; k < 8; ++k) {
        rig.waitPlayback();
        rig.advance(0.4);
        const QString played = rig.lastPlayed();
        rig.learn->typed(k % 3 == 2 ? QStringLiteral("q") : played.toLower());
        rig.advance(1.1);
        if (k % 3 == 2) {
            rig.waitPlayback(); // the wrong answer plays again, letters shown
            rig.learn->next();
        }
    }
    test::expectGolden("listening drill, seed 7", runItems(rig, from));
    // Each right answer came some 0.4 s after the end of its playback.
    int timed = 0;
    for (const char* key : {"E", "T", "A"}) {
        for (const Attempt& attempt : stats(rig, key).attempts) {
            if (attempt.kind == AttemptKind::listen && attempt.correct) {
                ++timed;
                EXPECT_GE(attempt.seconds.value_or(-1), 0.4);
                EXPECT_LT(attempt.seconds.value_or(-1), 0.45);
            }
        }
    }
    EXPECT_GT(timed, 0);

    // Words keyed letter by letter.
    const std::size_t wordsFrom = rig.practices.size();
    ASSERT_TRUE(rig.learn->startDrill(DrillMode::sending, DrillContent::words));
    for (int k = 0; k < 5; ++k) {
        rig.keyItem();
        rig.advance(1.1);
    }
    test::expectGolden("sending drill of words, seed 7", runItems(rig, wordsFrom));
    rig.learn->stop();
    EXPECT_FALSE(rig.learn->practice().value().running);
    EXPECT_EQ(rig.navigator.place(), Place::makeLearn(LearnTab::practice));
}

TEST(LearnFlow, FocusPracticeOpensTheNextChapter) {
    // Chapter 1 done, but T and A not yet keyed right often enough to open chapter 2.
    LearnProgress record;
    for (const char* key : {"E", "T", "A"}) {
        record.introduce(glyph(key), march7);
    }
    for (int k = 0; k < 3; ++k) {
        record.record(glyph("E"), AttemptKind::send, true, std::nullopt, 10.0, march7);
    }
    record.record(glyph("T"), AttemptKind::send, true, std::nullopt, 10.0, march7);
    for (const LessonStep step : lessonOrder) {
        record.complete(step, 1, march7);
    }
    test::LearnRigOptions options;
    options.progressFile = *ProgressStore::encode(record);
    LearnRig rig(options);
    ASSERT_EQ(rig.store->progress(), record);
    const auto focus = record.focus(Course::standard());
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->glyphs, (std::vector<MorseGlyph>{glyph("T"), glyph("A")}));

    const std::size_t from = rig.practices.size();
    ASSERT_TRUE(rig.learn->startFocus());
    EXPECT_EQ(rig.learn->practice().value().running->title, "Practising T A");
    for (int guard = 0; guard < 40 && !rig.learn->practice().value().running->opened; ++guard) {
        rig.keyItem();
        rig.advance(1.1);
    }
    const PracticeRun opened = *rig.learn->practice().value().running;
    EXPECT_EQ(opened.opened, 2);
    EXPECT_FALSE(opened.finished);
    EXPECT_EQ(opened.content, (LessonContent{DoneCard{QStringLiteral("Chapter 2 is open.")}}));
    test::expectGolden("focus practice, seed 7", runItems(rig, from));

    rig.learn->next();
    EXPECT_FALSE(rig.learn->practice().value().running);
    EXPECT_EQ(rig.navigator.place(), Place::makeLearn(LearnTab::course));
    EXPECT_EQ(rig.learn->course().value().chapters[1].state, ChapterState::current());
}

// One learner's morning: a lesson with some wrong answers, a drill and part of a review. The
// published models, what was sounded and the saved record, as one document.
nlohmann::json morning(std::uint64_t seed) {
    test::LearnRigOptions options;
    options.seed = seed;
    LearnRig rig(options);
    rig.learn->startLesson(1);
    takeLesson(rig, [seed](int item) { return (item * 7 + static_cast<int>(seed)) % 5 != 0; });
    rig.learn->next();
    rig.learn->startDrill(DrillMode::sending, DrillContent::letters);
    for (int k = 0; k < 4; ++k) {
        rig.keyItem();
        rig.advance(1.1);
    }
    rig.learn->startDaily();
    for (int k = 0; k < 6; ++k) {
        rig.answerShown(k % 3 != 0);
        rig.advance(1.1);
    }
    rig.learn->stop();
    rig.store->flush();

    nlohmann::json plays = nlohmann::json::array();
    for (const SoundCall& call : rig.sound->calls()) {
        if (call.kind == SoundCall::Kind::play) {
            plays.push_back(call.timeline.marks.size());
        }
    }
    QFile file(rig.progressPath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return {{"lessons", test::list(rig.lessons, test::lesson)},
            {"practice", test::list(rig.practices, test::practice)},
            {"course", test::list(rig.courses, test::course)},
            {"plays", plays},
            {"record", file.readAll().toStdString()}};
}

TEST(LearnFlow, TheSameSeedAndInputsGiveTheSameLessonsDrillsAndReviews) {
    std::set<std::string> distinct;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        const nlohmann::json first = morning(seed);
        const nlohmann::json second = morning(seed);
        EXPECT_EQ(first, second);
        distinct.insert(first["lessons"].dump());
    }
    // The seed does reach the plans.
    EXPECT_GT(distinct.size(), 1u);
}

} // namespace
} // namespace kestrune
