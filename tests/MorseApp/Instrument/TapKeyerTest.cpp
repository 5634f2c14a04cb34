/*
 * Checks that a key turns presses and releases into sound calls and stamped transitions, each
 * change once, and that a reset starts a new generation. The sound records its calls and
 * transitions come through the delivery callback, so a test keys with given times and compares the
 * two records. One test keys and resets on separate threads to show that a sound and its stamp are
 * made as one step. The last test converts uptime in seconds to host clock ticks.
 */
#include "MorseApp/Instrument/TapKeyer.h"

#include "MorseApp/Instrument/HostClock.h"
#include "MorseApp/Support/Waiting.h"
#include "Support/AppPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace kestrune {
namespace {

using Transition = TapKeyer::Transition;
using Kind = SoundCall::Kind;

std::vector<Kind> kinds(const RecordingSound& sound) {
    std::vector<Kind> result;
    for (const SoundCall& call : sound.calls()) {
        result.push_back(call.kind);
    }
    return result;
}

struct TapFixture : testing::Test {
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    TapKeyer keyer{sound};
    std::vector<Transition> delivered;

    TapFixture() {
        // The tests read this list straight after key() without waiting, so delivery has to happen
        // inside the call.
        keyer.setDeliver([this](const Transition& t) { delivered.push_back(t); });
    }
};

TEST_F(TapFixture, SoundsAndDeliversEachChangeOnce) {
    keyer.key(true, 1.0);
    // A repeat of the state the key is in gives neither a sound nor a transition; this press and
    // the release at 1.3 are such repeats.
    keyer.key(true, 1.1);
    keyer.key(false, 1.2);
    keyer.key(false, 1.3);
    keyer.key(true, 1.4);
    EXPECT_EQ(delivered,
              (std::vector<Transition>{{true, 1.0, 0}, {false, 1.2, 0}, {true, 1.4, 0}}));
    EXPECT_EQ(kinds(*sound), (std::vector<Kind>{Kind::keyDown, Kind::keyUp, Kind::keyDown}));
}

TEST_F(TapFixture, ResetLiftsAHeldKeyWithoutATransition) {
    keyer.key(true, 1.0);
    // The generation starts at 0 and reset() returns the new one. The forced key-up is sounded but
    // not delivered; the next transition is told apart by its stamp of 1.
    EXPECT_EQ(keyer.reset(), 1);
    EXPECT_EQ(kinds(*sound), (std::vector<Kind>{Kind::keyDown, Kind::keyUp}));
    keyer.key(false, 1.5); // already up
    keyer.key(true, 2.0);
    EXPECT_EQ(delivered, (std::vector<Transition>{{true, 1.0, 0}, {true, 2.0, 1}}));
    EXPECT_EQ(kinds(*sound), (std::vector<Kind>{Kind::keyDown, Kind::keyUp, Kind::keyDown}));
}

TEST_F(TapFixture, ResetWithTheKeyUpOnlyMovesTheGeneration) {
    EXPECT_EQ(keyer.reset(), 1);
    EXPECT_EQ(keyer.reset(), 2);
    EXPECT_TRUE(sound->calls().empty());
    EXPECT_TRUE(delivered.empty());
}

TEST(TapKeyer, WithoutADeliveryItStillSounds) {
    auto sound = std::make_shared<RecordingSound>();
    TapKeyer keyer(sound);
    keyer.key(true, 0.5);
    EXPECT_EQ(kinds(*sound), std::vector<Kind>{Kind::keyDown});
}

// The tap thread keys while the main thread resets: each transition's stamp matches the
// generation its sound was made in, the sound alternates, and the last reset leaves it silent.
TEST(TapKeyer, AResetNeverFallsBetweenASoundAndItsStamp) {
    struct Ledger : SoundDriving {
        std::atomic<std::int64_t>* generation = nullptr;
        std::vector<std::pair<bool, std::int64_t>> calls; // guarded by the keyer's lock
        void keyDown() override { calls.emplace_back(true, generation->load()); }
        void keyUp() override { calls.emplace_back(false, generation->load()); }
        void setMotor(bool) override {}
        void printerTick() override {}
        bool play(const MorseTimeline&, std::uint64_t) override { return true; }
        void stopPlayback() override {}
    };
    std::atomic<std::int64_t> generation{0};
    auto ledger = std::make_shared<Ledger>();
    ledger->generation = &generation;
    TapKeyer keyer(ledger);
    test::Inbox<Transition> delivered;
    keyer.setDeliver([&](const Transition& t) { delivered.add(t); });

    std::atomic<bool> done{false};
    // Joined on every way out of the test; its 20000 keys end it.
    std::jthread tap([&] {
        for (int k = 0; k < 20000; ++k) {
            keyer.key(k % 2 == 0, k);
        }
        done = true;
    });
    int resets = 0;
    while (!done.load()) {
        // The ledger reads the generation the keyer is in; set it before the keyer moves on.
        generation = resets + 1;
        ASSERT_EQ(keyer.reset(), resets + 1);
        ++resets;
    }
    tap.join();
    generation = resets + 1;
    keyer.reset();

    bool down = false;
    for (const auto& [isDown, gen] : ledger->calls) {
        ASSERT_NE(isDown, down);
        down = isDown;
    }
    EXPECT_FALSE(down);
    // Every delivered edge was sounded in the generation it carries (or the one the ledger had
    // already moved to just before the reset that closed it).
    std::size_t searched = 0;
    for (const Transition& t : delivered.values()) {
        bool found = false;
        // Both lists are in keying order, so the search goes on from the last match and uses each
        // call at most once. The calls passed over are key-ups made by reset(), which have no
        // transition. An example of the + 1 case: with 5 announced but reset() not yet run, an
        // edge sounds under 5 and is stamped 4.
        for (; searched < ledger->calls.size() && !found; ++searched) {
            const auto& [isDown, gen] = ledger->calls[searched];
            found = isDown == t.isDown && (gen == t.generation || gen == t.generation + 1);
        }
        ASSERT_TRUE(found) << "transition at " << t.at;
    }
}

TEST(HostClock, ConvertsUptimeToNanosecondTicks) {
    struct Case {
        double uptime;
        // Ratio of nanoseconds to ticks: with {125, 3} one second is 1'000'000'000 * 3 / 125 =
        // 24'000'000 ticks. A zero numerator gives 0 instead of a division by zero.
        HostClock::Timebase base;
        // Zero for a negative, NaN or infinite uptime; the largest 64-bit value for a finite one
        // too great to fit.
        std::uint64_t expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0, {1, 1}, 0},
        {-1, {1, 1}, 0},
        {std::nan(""), {1, 1}, 0},
        {inf, {1, 1}, 0},
        {-inf, {1, 1}, 0},
        {2.5, {1, 1}, 2'500'000'000ULL},
        {1e-9, {1, 1}, 1},
        {0.4e-9, {1, 1}, 0},
        {1.0, {125, 3}, 24'000'000ULL},
        {1.0, {0, 1}, 0},
        {1e300, {1, 1}, std::numeric_limits<std::uint64_t>::max()},
        {18446744073.709553, {1, 1}, std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uptime);
        EXPECT_EQ(HostClock::hostTime(c.uptime, c.base), c.expected);
    }
    EXPECT_EQ(HostClock::hostTime(2.5), 2'500'000'000ULL);
}

} // namespace
} // namespace kestrune
