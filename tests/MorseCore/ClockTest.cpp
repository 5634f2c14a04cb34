/*
 * Tests delayed actions on the Qt event loop, the same scheduling on virtual time, a token that
 * runs an action when released, and number text that ignores the locale. Live actions run only
 * while events are processed, so those tests turn the loop with spinUntil and wait for something
 * the action sets. The actions capture locals by reference, so they must have run or been stopped
 * before the test returns.
 */
#include "MorseCore/Clock.h"
#include "MorseCore/Numbers.h"
#include "MorseCore/Subscription.h"
#include "Support/FakeTime.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <limits>
#include <memory>
#include <vector>

using namespace kestrune;

namespace {

// Runs the event loop until `done` holds or two seconds pass.
template <typename Done>
bool spinUntil(Done done) {
    QDeadlineTimer deadline(2000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    // Asked once more, because the condition may have come true in the very turn in which the time
    // ran out.
    return done();
}

} // namespace

TEST(LiveScheduler, FiresOnceAndNeverEarly) {
    QObject owner;
    const Scheduler schedule = liveScheduler(&owner);
    const double start = monotonicSeconds();
    double firedAt = 0;
    int fired = 0;
    // 30.4 ms is deliberately not a whole number of milliseconds: a timer cut down to 30 ms could
    // fire before the requested time.
    schedule(0.0304, [&] {
        firedAt = monotonicSeconds();
        ++fired;
    });
    ASSERT_TRUE(spinUntil([&] { return fired > 0; }));
    EXPECT_GE(firedAt - start, 0.0304);
    // One more turn gives a repeating timer the chance to show itself.
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
}

TEST(LiveScheduler, CancelAndOwnerDeathStopTheAction) {
    int fired = 0;
    auto owner = std::make_unique<QObject>();
    const Scheduler schedule = liveScheduler(owner.get());
    const Cancel cancel = schedule(0.01, [&] { ++fired; });
    // Adding 10 rather than 1 lets the final count tell which of the two actions ran.
    schedule(0.01, [&] { fired += 10; });
    cancel();
    cancel(); // twice is harmless
    bool marker = false;
    QObject other;
    // The marker belongs to another object, so it outlives the owner destroyed below. It is due at
    // 0.05, after both 0.01 actions, so once it has run they have had their chance.
    liveScheduler (&other)(0.05, [&] { marker = true; });
    owner.reset(); // the second action dies with its owner
    ASSERT_TRUE(spinUntil([&] { return marker; }));
    EXPECT_EQ(fired, 0);
    // A scheduler whose owner is gone schedules nothing and cancels harmlessly.
    schedule(0, [&] { ++fired; })();
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 0);
}

TEST(LiveScheduler, AnActionMayDeleteItsOwner) {
    auto* owner = new QObject;
    const Scheduler schedule = liveScheduler(owner);
    bool after = false;
    // The captured flag is still reached after the owner is gone, so the scheduler has to keep the
    // action itself alive until it returns.
    schedule(0, [&] {
        delete owner;
        after = true;
    });
    ASSERT_TRUE(spinUntil([&] { return after; }));
}

TEST(MonotonicClock, AdvancesInSeconds) {
    const Clock clock = monotonicClock();
    const double a = clock();
    const double b = clock();
    // Two reads in a row may give the same value, so equality is allowed.
    EXPECT_GE(b, a);
    EXPECT_NEAR(monotonicNanoseconds() * 1e-9, clock(), 0.5);
}

// Advancing by 0.25 runs the action due at 100.1, which schedules another for 100.2, and that one
// still runs in the same advance. Each action sees the clock at its own due time, not at the end
// of the advance.
TEST(FakeScheduler, RunsActionsInDueOrderOnVirtualTime) {
    test::FakeClock time(100);
    test::FakeScheduler fake(time);
    const Scheduler schedule = fake.scheduler();
    std::vector<std::pair<int, double>> ran; // which action, and when on the virtual clock
    schedule(0.3, [&] { ran.emplace_back(3, time.now()); });
    schedule(0.1, [&] {
        ran.emplace_back(1, time.now());
        schedule(0.1, [&] { ran.emplace_back(2, time.now()); });
    });
    schedule(0.3, [&] { ran.emplace_back(4, time.now()); });
    const Cancel cancelled = schedule(0.2, [&] { ran.emplace_back(99, time.now()); });
    cancelled();
    fake.advance(0.25);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0].first, 1);
    EXPECT_DOUBLE_EQ(ran[0].second, 100.1);
    EXPECT_EQ(ran[1].first, 2);
    EXPECT_DOUBLE_EQ(ran[1].second, 100.2);
    EXPECT_DOUBLE_EQ(time.now(), 100.25);
    fake.advance(1);
    ASSERT_EQ(ran.size(), 4u);
    // Both are due at 100.3, and equal due times run in the order they were scheduled.
    EXPECT_EQ(ran[2].first, 3);
    EXPECT_EQ(ran[3].first, 4);
    EXPECT_EQ(fake.pending(), 0u);
    EXPECT_EQ(fake.nextDue(), std::numeric_limits<double>::infinity());
}

TEST(Subscription, EndsWhenReleased) {
    int ended = 0;
    {
        Subscription token([&] { ++ended; });
        Subscription moved = std::move(token);
        // Moving hands the duty to end over to the new token. If the old one stayed active,
        // leaving the scope would count twice.
        EXPECT_FALSE(token.active());
        EXPECT_TRUE(moved.active());
        EXPECT_EQ(ended, 0);
    }
    EXPECT_EQ(ended, 1);
    Subscription first([&] { ++ended; });
    // The temporary is emptied by the move, so its own destruction must not add 10 here; the count
    // goes from 1 to 2.
    first = Subscription([&] { ended += 10; }); // replacing ends the old one
    EXPECT_EQ(ended, 2);
    first.reset();
    first.reset();
    // 2 plus 10 from the first reset; the second reset finds nothing left to end.
    EXPECT_EQ(ended, 12);
}

TEST(Numbers, IgnoreTheLocale) {
    // Under LC_ALL=de_DE.UTF-8 the C library would write a decimal comma.
    struct Case {
        double value;
        const char* shortest;
        const char* twoDecimals;
        const char* whole;
    };
    // Halves round away from zero: -2.5 gives -3, 0.5 gives 1, and 0.125, which is exact in
    // binary, gives 0.13. A result that rounds to zero loses its minus sign, as -0.001 does.
    const Case cases[] = {
        {0.06, "0.06", "0.06", "0"},
        {2.58, "2.58", "2.58", "3"},
        {-2.5, "-2.5", "-2.50", "-3"},
        {0.5, "0.5", "0.50", "1"},
        {1234567, "1234567", "1234567.00", "1234567"},
        {1e-7, "1e-07", "0.00", "0"},
        {-0.001, "-0.001", "0.00", "0"},
        {0.125, "0.125", "0.13", "0"},
        {std::numeric_limits<double>::infinity(), "inf", "inf", "inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Numbers::shortest(c.value), c.shortest) << c.value;
        EXPECT_EQ(Numbers::fixed(c.value, 2), c.twoDecimals) << c.value;
        EXPECT_EQ(Numbers::whole(c.value), c.whole) << c.value;
    }
    EXPECT_EQ(Numbers::shortestText(18.5), "18.5");
}

TEST(Numbers, RunUnderTheProcessLocale) {
    // Documents which locale the suite is running in; both must pass.
    const char* numeric = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(numeric, nullptr);
    EXPECT_EQ(Numbers::fixed(1.5, 1), "1.5") << numeric;
}

TEST(LiveScheduler, ANegativeDelayRunsAtTheNextTurnAsZeroDoes) {
    QObject owner;
    const Scheduler schedule = liveScheduler(&owner);
    std::vector<int> order;
    schedule(-1.0, [&] { order.push_back(-1); });
    schedule(0.0, [&] { order.push_back(0); });
    EXPECT_TRUE(order.empty()); // never inline
    ASSERT_TRUE(spinUntil([&] { return order.size() == 2; }));
    // The two actions may run in either order, so the list is sorted before it is compared.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int>{-1, 0}));
}

TEST(LiveScheduler, CancelAfterTheActionRanDoesNothing) {
    QObject owner;
    const Scheduler schedule = liveScheduler(&owner);
    int fired = 0;
    const Cancel cancel = schedule(0, [&] { ++fired; });
    ASSERT_TRUE(spinUntil([&] { return fired == 1; }));
    // The action is already spent, so cancelling, even twice, must neither run it again nor
    // disturb the owner, which schedules once more below.
    cancel();
    cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
    // The owner still schedules normally afterwards.
    schedule(0, [&] { ++fired; });
    ASSERT_TRUE(spinUntil([&] { return fired == 2; }));
}
