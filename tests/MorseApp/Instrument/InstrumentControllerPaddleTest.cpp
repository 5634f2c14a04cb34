#include "MorseApp/Instrument/InstrumentController.h"

#include "MorseApp/Support/ControllerTesting.h"
#include "MorseApp/Support/Waiting.h"
#include "Support/FakeTime.h"
#include "Support/InstrumentPrinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace kestrune {
namespace {

// The real paddle keyer's thread reads the controller's clock whenever its timer fires, so the
// virtual time it reads is an atomic copy of the fake clock, brought up to date before every
// scheduled action runs and whenever the test moves time.
struct PaddleController : testing::Test {
    test::FakeClock fake;
    test::FakeScheduler scheduler{fake};
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(0.0);
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    std::shared_ptr<RecordingMachine> machine = std::make_shared<RecordingMachine>();
    std::unique_ptr<InstrumentController> controller;
    test::Heard heard;
    ListenerToken token;

    PaddleController() {
        Scheduler synced = [inner = scheduler.scheduler(), fakeNow = fake.clock(),
                            now = now](double delay, std::function<void()> action) {
            return inner(delay, [fakeNow, now, action = std::move(action)] {
                now->store(fakeNow());
                action();
            });
        };
        // 22 wpm: a unit of 0.0545 s, so that no edge falls on the 1/30 s grid of the ticks.
        controller = std::make_unique<InstrumentController>(
            InstrumentModel(
                InstrumentSettings(MorseTiming(22), KeyingMode::makePaddles(IambicMode::b))),
            sound, machine, [now = now] { return now->load(); }, synced);
        token = controller->subscribe(Surface::harness, heard.listener());
    }

    // Runs the ticks due before `t`, lets the keyer's thread see `t`, and waits until the
    // controller has handled `handKeys` edges on the main thread.
    // Edges computed here may round a hair before the keyer's own sums: look a microsecond on.
    void reach(double edge, std::size_t handKeys) {
        const double t = edge + 1e-6;
        scheduler.advanceTo(t);
        now->store(t);
        ASSERT_TRUE(test::waitUntil([&] { return heard.handKeys >= handKeys; })) << t;
        EXPECT_EQ(heard.handKeys, handKeys) << t;
    }
};

TEST_F(PaddleController, SqueezeInModeBKeysDitDahDitOnTheKeyersThread) {
    const double unit = 1.2 / 22;
    controller->key(RoutedKey::makeDit(true), 0);
    controller->key(RoutedKey::makeDah(true), 0);
    // The first edge at once, with time standing at 0: the ticks count from it.
    ASSERT_TRUE(test::waitUntil([&] { return heard.handKeys == 1; }));
    reach(unit, 2);
    reach(2 * unit, 3);
    // Let go of both during the dah: mode B still owes the dit.
    reach(0.2, 3);
    controller->key(RoutedKey::makeDit(false), 0.2);
    controller->key(RoutedKey::makeDah(false), 0.2);
    reach(5 * unit, 4);
    reach(6 * unit, 5);
    reach(7 * unit, 6);
    reach(9 * unit, 6); // the last space is over: nothing more
    scheduler.advanceTo(4);
    now->store(4);

    EXPECT_EQ(sound->calls(), test::letterSound(3));
    // The letter closes on the first tick two dits after the last release: 0.4909, tick 15.
    test::expectBatches(
        machine->batches(),
        test::letterBatches({0, unit, 2 * unit, 5 * unit, 6 * unit, 7 * unit}, 15, "R"));
    EXPECT_EQ(heard.log.back(), "text gap");
    EXPECT_EQ(controller->text(), "R ");

    // A reset while a lever is held lifts the key once, and the old generation is dropped.
    controller->key(RoutedKey::makeDah(true), 5);
    reach(5, 7);
    controller->releaseAll();
    const std::vector<SoundCall> calls = sound->calls();
    EXPECT_EQ(calls.back(), test::soundCall(SoundCall::Kind::keyUp));
    controller->paddleTransition({false, 5.5, 1});
    EXPECT_EQ(heard.handKeys, 8u); // the release made by releaseAll, none after
}

} // namespace
} // namespace kestrune
