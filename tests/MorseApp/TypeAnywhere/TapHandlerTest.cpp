/*
 * Feeds hand-made tap events to a TapHandler and checks which decisions reach its route, and at
 * what time. An event that matches a key recorded in the PostLedger is claimed there and yields no
 * decision; other key events go to the gate, which remembers the held keys. The remaining tests
 * cover the timestamp conversion, the ring of durations and the ledger itself, which the posting
 * side and the tap share across threads.
 */
#include "MorseApp/TypeAnywhere/TapHandler.h"

#include "MorseApp/Support/Waiting.h"
#include "Support/FakeTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kestrune {
namespace {

using Decision = TapGate::Decision;

struct Seen {
    Decision decision;
    double at = 0;
    friend bool operator==(const Seen&, const Seen&) = default;
};

struct HandlerFixture : testing::Test {
    // The clock starts at 1000 because events carry absolute seconds, and their stamps are
    // believed only near this time.
    test::FakeClock time{1000};
    std::shared_ptr<PostLedger> ledger = std::make_shared<PostLedger>();
    // Counts the handler's calls to switch the tap on again; `reenabled` below counts the notices
    // it sends to the route.
    int enables = 0;
    TapHandler handler{ledger, time.clock(), [this] { ++enables; }};
    std::vector<Seen> seen;
    int reenabled = 0;

    HandlerFixture() {
        TapGate::Config config;
        config.enabled = true;
        config.mode = KeyingMode::makePaddles(IambicMode::a);
        // True marks a fresh install, which forgets held keys; false would keep them.
        handler.setConfig(config, true);
        handler.setRoute(std::make_shared<const TapHandler::Route>(
            TapHandler::Route{[this](const Decision& decision, double at) {
                                  seen.push_back({decision, at});
                              },
                              [this] { ++reenabled; }}));
    }

    // `bits` is the whole modifier state after the event, not the change. With key 61 down as
    // 0x40, pressing 58 must pass 0x60, or it would look as if 61 had been let go.
    static TapEvent flags(std::uint16_t key, std::uint64_t bits, double at) {
        TapEvent event;
        event.type = TapEvent::flagsChanged;
        event.keyCode = key;
        event.flags = bits;
        event.timestamp = static_cast<std::uint64_t>(at * 1e9);
        return event;
    }
    static TapEvent key(bool down, std::uint16_t code, double at) {
        TapEvent event;
        event.type = down ? TapEvent::keyDown : TapEvent::keyUp;
        event.keyCode = code;
        event.timestamp = static_cast<std::uint64_t>(at * 1e9);
        return event;
    }
};

struct TimeCase {
    std::uint64_t timestamp;
    TapHandler::Timebase timebase;
    double expected;
};

TEST(TapHandlerTime, BelievesOnlyTimestampsNearTheClock) {
    const double now = 1000;
    const std::vector<TimeCase> cases{
        {999'500'000'000ULL, {}, 999.5},     // nanoseconds, just before now
        {1'004'900'000'000ULL, {}, 1004.9},  // ahead, within the window
        {1'006'000'000'000ULL, {}, now},     // far ahead: the clock
        {1'000ULL, {}, now},                 // far behind (out of order): the clock
        {24'000'000'000ULL, {125, 3}, 1000}, // host ticks of 125/3 ns
        {24'000'000'000ULL, {1, 1}, now},    // fits neither
        {0, {1, 0}, now},                    // no timebase
    };
    for (const TimeCase& c : cases) {
        // A stamp may be nanoseconds or host ticks, and the reading that lands near the clock is
        // taken. 24'000'000'000 is only 24 s as nanoseconds, but times 125/3 it is 1000 s. With a
        // timebase of 1/1 both readings give 24 s, so the clock is used, as it is for a zero
        // denominator.
        EXPECT_DOUBLE_EQ(TapHandler::seconds(c.timestamp, now, c.timebase), c.expected)
            << c.timestamp;
    }
}

TEST_F(HandlerFixture, DecisionsCarryTheEventsOwnTime) {
    handler.handle(flags(58, 0x20, 999.9));
    handler.handle(flags(58, 0, 999.95));
    handler.handle(flags(58, 0, 2000)); // a stray release far from now: ignored, nothing held
    EXPECT_EQ(seen, (std::vector<Seen>{{Decision::makeDit(true), 999.9},
                                       {Decision::makeDit(false), 999.95}}));
    // The ignored release is timed as well.
    EXPECT_EQ(handler.durations().count, 3U);
}

TEST_F(HandlerFixture, PostedKeysAreClaimedFromTheLedgerOnce) {
    const std::vector<KeyEvent> posted{{0, true, "A"}, {0, false, "A"}};
    // Entries go in before their events arrive; otherwise the handler would take the program's own
    // keys for the user's and break the run.
    ASSERT_TRUE(ledger->record(posted, time.now()));
    handler.handle(key(true, 0, 1000));
    handler.handle(key(false, 0, 1000));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(ledger->size(), 0U);
    // The same key again is the user's.
    handler.handle(key(true, 0, 1000));
    EXPECT_EQ(seen, (std::vector<Seen>{{Decision::makeBreakRun(), 1000}}));
}

TEST_F(HandlerFixture, AnUnclaimedEntryExpiresAfterItsDeadline) {
    const std::vector<KeyEvent> posted{{51, true, {}}};
    ASSERT_TRUE(ledger->record(posted, time.now()));
    // Just past the deadline the entry no longer hides a press of the same key, so a posted key
    // that never came back cannot swallow a later one from the user.
    time.advance(PostLedger::deadline + 0.01);
    handler.handle(key(true, 51, time.now()));
    EXPECT_EQ(seen, (std::vector<Seen>{{Decision::makeBreakRun(), time.now()}}));
}

TEST_F(HandlerFixture, ARestartReleasesHeldKeysInKeyCodeOrderThenBreaksTheRun) {
    handler.handle(flags(61, 0x40, 1000));
    // Key 61 went down first, yet the release of 58 comes first below, because held keys are let
    // go by key code.
    handler.handle(flags(58, 0x60, 1000));
    seen.clear();
    // The releases have no event behind them, so they carry the clock's time, 1000.25.
    time.advance(0.25);
    handler.reenable(TapHandler::DisableReason::userInput);
    EXPECT_EQ(seen, (std::vector<Seen>{{Decision::makeDit(false), 1000.25},
                                       {Decision::makeDah(false), 1000.25},
                                       {Decision::makeBreakRun(), 1000.25}}));
    EXPECT_EQ(enables, 1);
    EXPECT_EQ(reenabled, 1);
    EXPECT_EQ(handler.reenables(), 1);
    EXPECT_FALSE(handler.gate().holdsAny());
}

TEST_F(HandlerFixture, ANewConfigKeepsHeldKeysAFreshInstallDoesNot) {
    handler.handle(flags(58, 0x20, 1000));
    TapGate::Config config = handler.gate().config;
    // Key 58 is no longer the dit key after this, but it is still physically down, so the gate has
    // to keep it until its release.
    config.ditKey = 55;
    handler.setConfig(config, false);
    EXPECT_TRUE(handler.gate().holds(58));
    handler.setConfig(config, true);
    EXPECT_FALSE(handler.gate().holdsAny());
}

TEST_F(HandlerFixture, WithoutARouteNothingIsDecided) {
    // With no route to tell, a press gives no decision and leaves no key held, even after the tap
    // is switched on again.
    handler.setRoute(nullptr);
    handler.handle(flags(58, 0x20, 1000));
    handler.reenable(TapHandler::DisableReason::timeout);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(handler.gate().holdsAny());
}

TEST(DurationRing, WrapsAfterItsLastSlot) {
    DurationRing ring;
    // With 512 slots, the values 512 and 513 overwrite slots 0 and 1. The next write goes to slot
    // 2, which still holds 2, and the count stays at the size.
    for (int i = 0; i < 514; ++i) {
        ring.record(i);
    }
    EXPECT_EQ(ring.count, DurationRing::size);
    EXPECT_EQ(ring.next, 2U);
    EXPECT_EQ(ring.micros[0], 512);
    EXPECT_EQ(ring.micros[2], 2);
}

TEST(PostLedger, AllOrNothingWhenFull) {
    PostLedger ledger;
    const std::vector<KeyEvent> one(PostLedger::capacity - 1, KeyEvent{51, true, {}});
    ASSERT_TRUE(ledger.record(one, 0));
    const std::vector<KeyEvent> two(2, KeyEvent{51, false, {}});
    // One slot is free and two are needed, so neither entry is stored. Withdrawing one entry then
    // makes just enough room.
    EXPECT_FALSE(ledger.record(two, 0));
    EXPECT_EQ(ledger.size(), PostLedger::capacity - 1);
    ledger.withdraw(51, true);
    EXPECT_TRUE(ledger.record(two, 0));
    // Expired entries make room.
    EXPECT_TRUE(ledger.record(two, 2.0));
    EXPECT_EQ(ledger.size(), 2U);
}

TEST(PostLedger, TheTapAndThePosterShareItAcrossThreads) {
    // Time stands still, so nothing expires: the poster finds room only as the tap claims. The tap
    // claims for as long as the poster records and then takes what is left, so it never stops
    // while the poster still waits for room; the poster gives up on a full ledger after
    // `patience`, and so bounds both threads.
    auto ledger = std::make_shared<PostLedger>();
    constexpr int rounds = 2000;
    std::atomic<int> claimed = 0;
    std::atomic<bool> posting = true;
    std::thread tap([&] {
        for (;;) {
            // Read before the claim, not after it. If the poster recorded its last entry and
            // finished between a failed claim and a later read, the tap would leave with that
            // entry still in the ledger.
            const bool more = posting.load();
            if (ledger->claim(0, true, 0)) {
                ++claimed;
            } else if (!more) {
                return;
            }
            std::this_thread::yield();
        }
    });
    int recorded = 0;
    bool roomEachTime = true;
    const KeyEvent event{0, true, {}};
    while (recorded < rounds && roomEachTime) {
        const auto deadline = std::chrono::steady_clock::now() + test::patience;
        while (!ledger->record(std::span(&event, 1), 0) && roomEachTime) {
            // Running out of patience ends both loops, and the entry that found no room is not
            // counted.
            roomEachTime = std::chrono::steady_clock::now() < deadline;
            std::this_thread::yield();
        }
        recorded += roomEachTime ? 1 : 0;
    }
    // Must come before the join, since the tap returns only once it has seen this. The checks wait
    // until after the join, as destroying a thread that is still joinable ends the program.
    posting = false;
    tap.join();
    EXPECT_TRUE(roomEachTime) << "no room in the ledger for "
                              << std::chrono::seconds(test::patience).count() << " s after "
                              << recorded << " of " << rounds << " entries, " << claimed
                              << " claimed";
    // Each recorded entry is claimed exactly once, with none lost and none taken twice.
    EXPECT_EQ(claimed, recorded);
    EXPECT_EQ(ledger->size(), 0U);
}

} // namespace
} // namespace kestrune
