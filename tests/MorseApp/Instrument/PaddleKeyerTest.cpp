#include "MorseApp/Instrument/PaddleKeyer.h"

#include "MorseApp/Support/Waiting.h"
#include "Support/AppPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace kestrune {
namespace {

using Transition = PaddleKeyer::Transition;
using Kind = SoundCall::Kind;

// Virtual uptime read on the keyer's thread while a test moves it.
struct SharedClock {
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(0.0);
    Clock clock() const {
        return [now = now] { return now->load(); };
    }
    void set(double t) { now->store(t); }
};

struct PaddleFixture : testing::Test {
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    SharedClock time;
    test::Inbox<Transition> delivered;
    // 20 wpm: a unit of 0.06 s.
    std::unique_ptr<PaddleKeyer> keyer =
        std::make_unique<PaddleKeyer>(sound, time.clock(), IambicMode::b, MorseTiming(20));

    PaddleFixture() {
        keyer->setDeliver([this](const Transition& t) { delivered.add(t); });
    }

    std::vector<Kind> soundKinds() const {
        std::vector<Kind> result;
        for (const SoundCall& call : sound->calls()) {
            result.push_back(call.kind);
        }
        return result;
    }

    // Every command posted so far has been handled once this returns.
    void settle() { keyer->isRunning(); }
};

void expectTransitions(const std::vector<Transition>& actual,
                       const std::vector<Transition>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(actual[k].isDown, expected[k].isDown);
        EXPECT_NEAR(actual[k].at, expected[k].at, 1e-9);
        EXPECT_EQ(actual[k].generation, expected[k].generation);
    }
}

TEST_F(PaddleFixture, HeldDitLeverKeysDitsAtTheirScheduledTimes) {
    keyer->leverDit(true, 0);
    ASSERT_TRUE(delivered.waitFor(1));
    EXPECT_TRUE(keyer->isRunning());
    time.set(0.5); // the timer's next tick catches up with every edge due
    ASSERT_TRUE(delivered.waitFor(9));
    std::vector<Transition> expected;
    for (int k = 0; k < 9; ++k) {
        expected.push_back({k % 2 == 0, 0.06 * k, 0});
    }
    expectTransitions(delivered.values(), expected);

    // Let go during the ninth dit: it ends at 0.54 and its space at 0.60.
    keyer->leverDit(false, 0.5);
    settle();
    time.set(0.57);
    ASSERT_TRUE(delivered.waitFor(10));
    expected.push_back({false, 0.54, 0});
    expectTransitions(delivered.values(), expected);
    EXPECT_TRUE(keyer->isRunning()); // the space is still running
    time.set(0.61);
    ASSERT_TRUE(test::waitUntil([&] { return !keyer->isRunning(); }));
    expectTransitions(delivered.values(), expected);

    std::vector<Kind> sounds;
    for (int k = 0; k < 10; ++k) {
        sounds.push_back(k % 2 == 0 ? Kind::keyDown : Kind::keyUp);
    }
    EXPECT_EQ(soundKinds(), sounds);
}

TEST_F(PaddleFixture, SqueezeKeysExactlyWhatTheKeyerSchedules) {
    // Both paddles held from 1.0, let go at 1.45, then the memory runs out.
    keyer->leverDit(true, 1.0);
    keyer->leverDah(true, 1.0);
    // Time moves only once the keyer has taken each event, so that no tick overtakes one.
    settle();
    time.set(1.45);
    keyer->leverDit(false, 1.45);
    keyer->leverDah(false, 1.45);
    settle();
    time.set(3.0);
    ASSERT_TRUE(test::waitUntil([&] { return !keyer->isRunning(); }));

    IambicKeyer reference(IambicMode::b, MorseTiming(20));
    std::vector<Transition> expected;
    const auto add = [&](const std::vector<IambicKeyer::KeyTransition>& edges) {
        for (const auto& edge : edges) {
            expected.push_back({edge.isDown, edge.at, 0});
        }
    };
    add(reference.paddles(true, false, 1.0));
    add(reference.paddles(true, true, 1.0));
    add(reference.tick(1.45));
    add(reference.paddles(false, true, 1.45));
    add(reference.paddles(false, false, 1.45));
    add(reference.tick(3.0));
    ASSERT_TRUE(reference.isIdle());
    // Dit, dah, dit; let go during the dit's space, mode B adds one more element: a dah.
    expectTransitions(expected, {{true, 1.0, 0},
                                 {false, 1.06, 0},
                                 {true, 1.12, 0},
                                 {false, 1.30, 0},
                                 {true, 1.36, 0},
                                 {false, 1.42, 0},
                                 {true, 1.48, 0},
                                 {false, 1.66, 0}});
    expectTransitions(delivered.values(), expected);
}

TEST_F(PaddleFixture, AnEventStampedEarlierThanOneHandledTakesTheLaterTime) {
    keyer->leverDit(true, 1.0);
    EXPECT_EQ(keyer->reset(), 1);
    keyer->leverDah(true, 0.5);
    ASSERT_TRUE(delivered.waitFor(2));
    expectTransitions(delivered.values(), {{true, 1.0, 0}, {true, 1.0, 1}});
}

TEST_F(PaddleFixture, KnobKeysDirectlyAndHandsOverToHeldPaddles) {
    keyer->knob(true, 1.0);
    keyer->leverDit(true, 1.1); // recorded, not keyed, while the knob holds the key
    keyer->knob(false, 1.2);
    ASSERT_TRUE(delivered.waitFor(3));
    keyer->leverDit(false, 1.2);
    settle();
    expectTransitions(delivered.values(), {{true, 1.0, 0}, {false, 1.2, 0}, {true, 1.2, 0}});
    EXPECT_EQ(soundKinds(), (std::vector<Kind>{Kind::keyDown, Kind::keyUp, Kind::keyDown}));
}

TEST_F(PaddleFixture, KnobPressIsIgnoredUnlessTheKeyerIsIdle) {
    keyer->knob(false, 0.5); // a release without a press does nothing
    keyer->leverDah(true, 1.0);
    keyer->leverDah(false, 1.0);
    keyer->knob(true, 1.05); // during the dah, which ends at 1.18
    keyer->knob(true, 1.2);  // during its space, which ends at 1.24
    ASSERT_TRUE(delivered.waitFor(2));
    settle();
    expectTransitions(delivered.values(), {{true, 1.0, 0}, {false, 1.18, 0}});
    time.set(1.31);
    ASSERT_TRUE(test::waitUntil([&] { return !keyer->isRunning(); }));
    keyer->knob(true, 1.31);
    ASSERT_TRUE(delivered.waitFor(3));
    expectTransitions(delivered.values(), {{true, 1.0, 0}, {false, 1.18, 0}, {true, 1.31, 0}});
    EXPECT_FALSE(keyer->isRunning()); // the knob needs no timer
}

TEST_F(PaddleFixture, ResetWhileADahSoundsLiftsTheKeyAndStopsTheTimer) {
    keyer->leverDah(true, 0);
    ASSERT_TRUE(delivered.waitFor(1));
    EXPECT_EQ(keyer->reset(), 1);
    EXPECT_FALSE(keyer->isRunning());
    EXPECT_EQ(soundKinds(), (std::vector<Kind>{Kind::keyDown, Kind::keyUp}));
    // The lever was let go by the reset: a release changes nothing, a new press keys in the new
    // generation.
    keyer->leverDah(false, 0.1);
    keyer->leverDit(true, 0.2);
    ASSERT_TRUE(delivered.waitFor(2));
    expectTransitions(delivered.values(), {{true, 0, 0}, {true, 0.2, 1}});
}

TEST_F(PaddleFixture, ConfigureChangesModeAndSpeed) {
    EXPECT_EQ(keyer->configure(IambicMode::a, MorseTiming(12)), 1); // a unit of 0.1 s
    keyer->leverDit(true, 0);
    keyer->leverDit(false, 0);
    settle();
    time.set(1.0);
    ASSERT_TRUE(test::waitUntil([&] { return !keyer->isRunning(); }));
    expectTransitions(delivered.values(), {{true, 0, 1}, {false, 0.1, 1}});
}

TEST_F(PaddleFixture, ReleasingTheKeyerLiftsAKeyItSounded) {
    keyer->leverDah(true, 0);
    ASSERT_TRUE(delivered.waitFor(1));
    keyer.reset();
    EXPECT_EQ(soundKinds(), (std::vector<Kind>{Kind::keyDown, Kind::keyUp}));
}

} // namespace
} // namespace kestrune
