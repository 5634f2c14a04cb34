/*
 * Exercises a practice run on virtual time: when its ticks come, when it stops handing out items,
 * and how its result reaches the learner's record. The clock tests share one fixture, in which a
 * fake scheduler moves a fake clock and each tick notes the reading. The remaining tests pass
 * times straight to nextItem(), so they need no scheduler. A run is used in the order nextItem(),
 * submit(), settle(), while finish() and stopClock() act on the ticking alone. Fixed seeds and a
 * fixed day make the runs repeatable.
 */
#include "MorseApp/Learn/PracticeRunner.h"

#include "MorseCore/Course.h"
#include "MorseCore/SplitMix64.h"
#include "Support/FakeTime.h"
#include "Support/GradingPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace kestrune;
using kestrune::test::FakeClock;
using kestrune::test::FakeScheduler;

namespace {

const Day today = Day::fromDate(2026, 5, 4);

MorseGlyph glyph(const char* key) {
    // The result of fromKey() is dereferenced unchecked, so the key must be one it recognises.
    return *MorseGlyph::fromKey(QString::fromUtf8(key));
}

// Every key gets the same box and is due today, so a daily session has something to ask. A key
// given twice still makes one entry, because the map is indexed by key.
LearnProgress introduced(std::initializer_list<const char*> keys, int box = 2) {
    LearnProgress progress;
    for (const char* key : keys) {
        CharacterStats stats;
        stats.box = box;
        stats.due = today;
        stats.introduced = today.adding(-10);
        progress.characters[QString::fromUtf8(key)] = stats;
    }
    return progress;
}

// `started` is a reading on the same scale as the clock, not an elapsed time: a run started at 100
// has its limit at 400.
std::shared_ptr<PracticeRunner> dailyRunner(const LearnProgress& progress, double started,
                                            std::uint64_t seed = 1) {
    return PracticeRunner::make(
        DailySession(progress, Course::standard(), today, SplitMix64{seed}, {}), started, today);
}

std::shared_ptr<PracticeRunner> drillRunner(double started) {
    return PracticeRunner::make(DrillSession(DrillMode::sending, DrillContent::single,
                                             Course::standard().known(1), Course::standard(),
                                             SplitMix64{3}),
                                started, today);
}

// Builds one correct grade for each glyph of the item, in order. The tally test relies on this
// when it expects as many attempts as glyphs.
ItemOutcome rightAnswer(const LearnItem& item) {
    std::vector<LetterGrade> grades;
    for (const MorseGlyph& target : item.glyphs()) {
        grades.push_back({target, true, {}, 1, 16});
    }
    return ItemOutcome::sent(grades);
}

class PracticeRunnerClock : public testing::Test {
protected:
    FakeClock clock{100};
    // Built from `clock`, so it must stay declared after it: members are initialised in order of
    // declaration.
    FakeScheduler scheduler{clock};
    std::vector<double> ticks; // clock readings at each tick
};

} // namespace

TEST(PracticeRunner, TickDelayLandsOnTheLimit) {
    struct Case {
        double remaining;
        double delay;
    };
    // A full second or more gives a delay of 1, and a part of a second gives just that part, so a
    // tick lands on the limit. Zero, negative and NaN also give 1, so a run past its limit goes on
    // ticking once a second instead of asking for an immediate or invalid delay.
    const std::vector<Case> cases{
        {300, 1},
        {1.5, 1},
        {1, 1},
        {0.4, 0.4},
        {1e-6, 1e-6},
        {0, 1},
        {-0.2, 1},
        {-50, 1},
        {std::nan(""), 1},
        {std::numeric_limits<double>::infinity(), 1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(PracticeRunner::tickDelay(c.remaining), c.delay) << c.remaining;
    }
}

TEST_F(PracticeRunnerClock, ADailyReviewTicksEverySecondAndOnceOnTheLimit) {
    const auto runner = dailyRunner(introduced({"E", "T", "A", "N"}), 100);
    // Starting half a second in leaves 299.5 s: 299 full ticks from 101.5 to 399.5, then one of
    // 0.5 s to reach 400.
    clock.set(100.5);
    runner->startClock(clock.clock(), scheduler.scheduler(), [&] {
        ticks.push_back(clock.now());
        // What the owner does at the limit when nothing is being answered.
        if (clock.now() - runner->started() >= DailySession::length) {
            // Finishing from inside the callback must keep the next tick from being requested;
            // otherwise a 301st delay would appear below.
            runner->finish();
        }
    });
    EXPECT_TRUE(runner->clockRunning());
    EXPECT_EQ(scheduler.pending(), 1U);

    // Runs to 500.5, about 100 s past the limit, so that any surplus tick would be caught.
    scheduler.advance(400);

    // The vectors are compared exactly. That works because the readings here are whole or half
    // seconds, which a double holds without rounding.
    std::vector<double> expectedDelays(299, 1.0);
    expectedDelays.push_back(0.5);
    EXPECT_EQ(scheduler.requestedDelays(), expectedDelays);
    ASSERT_EQ(ticks.size(), 300U);
    EXPECT_DOUBLE_EQ(ticks.front(), 101.5);
    EXPECT_DOUBLE_EQ(ticks.back(), 400);
    EXPECT_TRUE(runner->finished());
    EXPECT_FALSE(runner->clockRunning());
    EXPECT_FALSE(runner->clockPending());
    EXPECT_EQ(scheduler.pending(), 0U);
}

TEST_F(PracticeRunnerClock, TheClockGoesOnEverySecondAfterTheLimitUntilFinished) {
    const auto runner = dailyRunner(introduced({"E", "T"}), 100);
    // 0.4 s before the limit. 399.6 has no exact double, hence the tolerance on the delays here.
    clock.set(399.6);
    runner->startClock(clock.clock(), scheduler.scheduler(), [&] { ticks.push_back(clock.now()); });
    ASSERT_EQ(scheduler.requestedDelays().size(), 1U);
    EXPECT_NEAR(scheduler.requestedDelays()[0], 0.4, 1e-9);
    // Reaches 403.1, which takes in the ticks at 400, 401, 402 and 403 and leaves the one at 404
    // pending.
    scheduler.advance(3.5);
    EXPECT_EQ(ticks.size(), 4U);
    EXPECT_NEAR(scheduler.requestedDelays()[1], 1.0, 1e-9);
    EXPECT_NEAR(scheduler.requestedDelays()[2], 1.0, 1e-9);
    EXPECT_EQ(scheduler.pending(), 1U);
    runner->finish();
    EXPECT_EQ(scheduler.pending(), 0U);
    scheduler.advance(5);
    EXPECT_EQ(ticks.size(), 4U);
}

TEST_F(PracticeRunnerClock, StartingTwiceLeavesOneTickPending) {
    const auto runner = dailyRunner(introduced({"E", "T"}), 100);
    runner->startClock(clock.clock(), scheduler.scheduler(), [&] { ticks.push_back(1); });
    // The first start asked for a tick at 101 and the second asks for one at 101.3. Advancing to
    // 101.3 passes both times, so a first tick left in place would add a 1 to the list.
    clock.advance(0.3);
    runner->startClock(clock.clock(), scheduler.scheduler(), [&] { ticks.push_back(2); });
    EXPECT_EQ(scheduler.pending(), 1U);
    scheduler.advance(1.0);
    EXPECT_EQ(ticks, (std::vector<double>{2}));
}

TEST_F(PracticeRunnerClock, StoppingFinishingOrDroppingEndsTheTicks) {
    {
        const auto runner = dailyRunner(introduced({"E", "T"}), 100);
        runner->startClock(clock.clock(), scheduler.scheduler(), [&] { ticks.push_back(1); });
        // Unlike finish(), this ends the ticks but leaves the run unfinished.
        runner->stopClock();
        EXPECT_FALSE(runner->clockRunning());
        EXPECT_FALSE(runner->finished());
        EXPECT_EQ(scheduler.pending(), 0U);
    }
    {
        // A tick that stops the clock is not followed by another.
        const auto runner = dailyRunner(introduced({"E", "T"}), 100);
        // The lambda holds the runner by reference, so it adds no owner to the shared pointer.
        runner->startClock(clock.clock(), scheduler.scheduler(), [&] {
            ticks.push_back(2);
            runner->stopClock();
        });
        scheduler.advance(5);
        EXPECT_EQ(scheduler.pending(), 0U);
    }
    {
        // A pending tick does not keep a dropped run alive, and does nothing when it fires.
        auto runner = dailyRunner(introduced({"E", "T"}), 100);
        // A weak pointer can tell whether the run has been destroyed without itself keeping it
        // alive.
        std::weak_ptr<PracticeRunner> weak = runner;
        runner->startClock(clock.clock(), scheduler.scheduler(), [&] { ticks.push_back(3); });
        runner.reset();
        EXPECT_TRUE(weak.expired());
        scheduler.advance(5);
        EXPECT_EQ(scheduler.pending(), 0U);
    }
    // The one entry comes from the block that stopped its clock inside the tick. A 1 or a 3 would
    // mean that a stopped or dropped run had ticked.
    EXPECT_EQ(ticks, (std::vector<double>{2}));
}

TEST(PracticeRunner, FinishingWithoutAClockOnlyMarksTheRunFinished) {
    const auto runner = drillRunner(5);
    runner->finish();
    EXPECT_TRUE(runner->finished());
    EXPECT_FALSE(runner->clockRunning());
    EXPECT_FALSE(runner->settled());
    // A finished drill still hands out items, so a caller that wants to stop must look at
    // finished() and not wait for an empty item.
    EXPECT_TRUE(runner->nextItem(6).has_value());
}

TEST(PracticeRunner, ADailyRunHandsOutItemsUntilTheLimit) {
    const auto runner = dailyRunner(introduced({"E", "T", "A", "N", "I"}), 1000);
    // The limit itself is already too late: 299.9 s after the start still gives an item, 300 s
    // does not.
    EXPECT_TRUE(runner->nextItem(1000 + 299.9).has_value());
    EXPECT_TRUE(runner->nextItem(990).has_value()); // a reading before the start is not late
    EXPECT_EQ(runner->nextItem(1300), std::nullopt);
    EXPECT_EQ(runner->nextItem(5000), std::nullopt);

    // With no character introduced there is nothing to review, so the run has no item even at its
    // first moment.
    const auto empty = dailyRunner(LearnProgress{}, 1000);
    EXPECT_EQ(empty->nextItem(1000), std::nullopt);
}

TEST(PracticeRunner, DrillAndFocusRunsIgnoreTheTime) {
    const auto drill = drillRunner(0);
    const auto focus = PracticeRunner::make(
        FocusSession(Focus{2, {glyph("E")}}, {}, Course::standard(), SplitMix64{0}), 0, today);
    // The readings also run backwards and below the start, which must make no difference to runs
    // without a limit.
    for (const double now : {0.0, 300.0, 1e6, -4.0}) {
        EXPECT_TRUE(drill->nextItem(now).has_value()) << now;
        EXPECT_TRUE(focus->nextItem(now).has_value()) << now;
    }
}

TEST(PracticeRunner, ARunDrivenByTheClockAdvancesGradesAndEnds) {
    FakeClock clock{50};
    const LearnProgress before = introduced({"E", "T", "A", "N"});
    const auto runner = dailyRunner(before, clock.now(), 77);
    // The same session, run by hand beside it, must see the same items.
    DailySession twin(before, Course::standard(), today, SplitMix64{77}, {});

    std::vector<RecordedAttempt> recorded;
    int items = 0;
    while (const auto item = runner->nextItem(clock.now())) {
        // The runner takes the clock reading and subtracts its start, while the bare session takes
        // elapsed seconds: a reading of 57 is 7 for the twin.
        EXPECT_EQ(item, twin.nextItem(clock.now() - 50));
        const auto attempts = runner->submit(rightAnswer(*item));
        EXPECT_EQ(attempts.size(), item->glyphs().size());
        recorded.insert(recorded.end(), attempts.begin(), attempts.end());
        // The twin gets the same answers as well as the same seed, so that both sessions stay in
        // the same state before the next item is compared.
        twin.submit(rightAnswer(*item));
        ++items;
        clock.advance(7);
    }
    // Items at 0, 7, ... 294 s; the one asked at 301 s is refused.
    EXPECT_EQ(items, 43);
    const auto& session = std::get<DailySession>(runner->session());
    EXPECT_EQ(session.turn(), 43);
    // The refused request also clears the current item, so no question is left open at the end.
    EXPECT_EQ(session.current(), std::nullopt);
    int tallied = 0;
    for (const auto& [g, count] : session.tally()) {
        EXPECT_EQ(count.correct, count.attempts) << g.key().toStdString();
        tallied += count.attempts;
    }
    EXPECT_EQ(tallied, static_cast<int>(recorded.size()));

    // Settling applies the tally once, on the day the run began.
    LearnProgress progress = before;
    EXPECT_TRUE(runner->settle(progress));
    EXPECT_TRUE(runner->settled());
    // Many of the 43 items repeat a character, yet each box rises just one step, from 2 to 3. The
    // new due date, four days on, counts from the day the run began.
    for (const auto& [key, stats] : progress.characters) {
        EXPECT_EQ(stats.box, 3) << key.toStdString();
        EXPECT_EQ(stats.due, today.adding(4)) << key.toStdString();
    }
    LearnProgress expected = before;
    expected.applySession(session.tally(), today);
    EXPECT_EQ(progress, expected);
    // A second settle() returns false and changes nothing, so settling twice cannot move the boxes
    // twice.
    EXPECT_FALSE(runner->settle(progress));
    EXPECT_EQ(progress, expected);
}

TEST(PracticeRunner, SettlingADrillMarksItWithoutTouchingTheRecord) {
    const auto runner = drillRunner(0);
    // One answer is given first, so that the drill has a result which settling must keep out of
    // the record.
    runner->submit(rightAnswer(*runner->nextItem(0)));
    LearnProgress progress = introduced({"E"});
    const LearnProgress before = progress;
    // True means that this call settled the run, not that the record changed.
    EXPECT_TRUE(runner->settle(progress));
    EXPECT_EQ(progress, before);
    EXPECT_FALSE(runner->settle(progress));
}
