/*
 * Checks the small services around typing: the sound gate, the one-shot timers, the permission
 * poll, the settings opener and the caret reader. Each is given a fake or a lambda that records
 * what it was asked. Timers run on a fake scheduler that a test advances by hand, except for
 * TimerOneShot, which needs the real event loop. The permission monitor is driven through a
 * ScheduledOneShot, so the delays it requests show which interval it chose.
 */
#include "MorseApp/TypeAnywhere/FocusReading.h"
#include "MorseApp/TypeAnywhere/GatedSound.h"
#include "MorseApp/TypeAnywhere/OneShotScheduler.h"
#include "MorseApp/TypeAnywhere/PermissionMonitor.h"

#include "AnywhereFakes.h"
#include "MorseApp/Support/Waiting.h"
#include "Support/FakeTime.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kestrune {
namespace {

using Kind = SoundCall::Kind;

// Builds calls that carry only their kind. A call with a payload, such as switching the motor on,
// has to be filled in by hand.
std::vector<SoundCall> calls(std::initializer_list<Kind> kinds) {
    std::vector<SoundCall> result;
    for (const Kind kind : kinds) {
        result.push_back(SoundCall::make(kind));
    }
    return result;
}

TEST(GatedSound, SwitchingOffSilencesTheToneItStarted) {
    auto base = std::make_shared<RecordingSound>();
    GatedSound gated(base);
    gated.setEnabled(true);
    gated.keyDown();
    gated.keyDown();
    gated.setMotor(true);
    // Switching off has to end what is sounding, since the calls after it arrive at a closed gate.
    // The base hears one key up and one motor off in all, although both the switch and the later
    // calls ask for them. The repeated key down is passed on once too.
    gated.setEnabled(false);
    gated.keyUp();
    gated.setMotor(false);
    // A made call has `on` false, so the plain setMotor at the end of the expected list means
    // motor off.
    SoundCall motorOn = SoundCall::make(Kind::setMotor);
    motorOn.on = true;
    EXPECT_EQ(base->calls(), (std::vector<SoundCall>{SoundCall::make(Kind::keyDown), motorOn,
                                                     SoundCall::make(Kind::keyUp),
                                                     SoundCall::make(Kind::setMotor)}));
}

TEST(GatedSound, PassesNothingWhileOff) {
    auto base = std::make_shared<RecordingSound>();
    GatedSound gated(base);
    gated.keyDown();
    gated.setEnabled(true);
    // The press was dropped while the gate was off, so this release has no tone to end and is held
    // back, although the gate is now open.
    gated.keyUp();
    gated.printerTick();
    EXPECT_EQ(base->calls(), calls({Kind::printerTick}));
    EXPECT_FALSE(gated.play({}, 0));
}

TEST(ScheduledOneShot, OnlyTheLastScheduleRunsAndNegativeDelaysRunAtOnce) {
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    ScheduledOneShot shot(scheduler.scheduler());
    std::vector<int> ran;
    shot.schedule(1, [&ran] { ran.push_back(1); });
    // The delay of -3 is requested as 0, but the action still waits for the scheduler and does not
    // run inside schedule.
    shot.schedule(-3, [&ran] { ran.push_back(2); });
    EXPECT_TRUE(shot.isArmed());
    EXPECT_EQ(scheduler.requestedDelays(), (std::vector<double>{1, 0}));
    // Two seconds cover both delays, so the first action would run here as well had the second not
    // replaced it.
    scheduler.advance(2);
    EXPECT_EQ(ran, std::vector{2});
    EXPECT_FALSE(shot.isArmed());
    shot.schedule(1, [&ran] { ran.push_back(3); });
    shot.cancel();
    scheduler.advance(2);
    EXPECT_EQ(ran, std::vector{2});
}

TEST(TimerOneShot, RunsOnceOnTheMainLoop) {
    TimerOneShot shot(0);
    int ran = 0;
    shot.schedule(0.001, [&ran] { ++ran; });
    // Adding 10 rather than 1 tells the two actions apart: 10 means only the second ran, 1 only
    // the first, and 11 both.
    shot.schedule(0.001, [&ran] { ran += 10; });
    EXPECT_TRUE(test::waitUntil([&] { return ran != 0; }));
    EXPECT_EQ(ran, 10);
    EXPECT_FALSE(shot.isArmed());
}

TEST(PermissionMonitor, PollsFasterWhileUntrustedAndReportsChanges) {
    test::FakeClock clock;
    test::FakeScheduler scheduler(clock);
    bool trusted = false;
    PermissionMonitor monitor([&trusted] { return trusted; },
                              std::make_unique<ScheduledOneShot>(scheduler.scheduler()));
    std::vector<bool> changes;
    int still = 0;
    QObject::connect(&monitor, &PermissionMonitor::polledChange,
                     [&changes](bool now) { changes.push_back(now); });
    QObject::connect(&monitor, &PermissionMonitor::polledStillTrusted, [&still] { ++still; });
    // A poll that still finds no trust reports nothing, while one that still finds trust emits
    // polledStillTrusted. A flip in either direction emits polledChange, and the next delay is
    // picked from the new answer.
    monitor.arm();
    scheduler.advance(1);
    EXPECT_TRUE(changes.empty());
    trusted = true;
    scheduler.advance(1);
    EXPECT_EQ(changes, std::vector{true});
    EXPECT_EQ(scheduler.requestedDelays().back(), PermissionMonitor::trustedInterval);
    scheduler.advance(5);
    EXPECT_EQ(still, 1);
    trusted = false;
    scheduler.advance(5);
    EXPECT_EQ(changes, (std::vector{true, false}));
    EXPECT_EQ(scheduler.requestedDelays().back(), PermissionMonitor::untrustedInterval);
}

TEST(SettingsOpener, AsksOnceAndOpensEveryTime) {
    int requests = 0;
    std::vector<QString> opened;
    SettingsOpener opener{[&requests] { ++requests; },
                          [&opened](const QString& address) {
                              opened.push_back(address);
                              return true;
                          },
                          "settings:access", "settings:input"};
    // Copied before anything is opened, so a single request in all shows that the copies share the
    // memory of having asked rather than each holding its own.
    const SettingsOpener copy = opener;
    opener.openAccessibility();
    copy.openAccessibility();
    copy.openInputMonitoring();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(opened,
              (std::vector<QString>{"settings:access", "settings:access", "settings:input"}));
}

struct CaretCase {
    const char* name;
    CaretSelection selection;
    std::optional<QString> value;
    // Whether the fake can hand out text by range; without it the reader has to cut the text out
    // of the whole value.
    bool ranges;
    int limit;
    // No value means there was nothing to read at all. An empty string means that a field is there
    // but offers no usable text before a bare caret.
    std::optional<QString> expected;
};

TEST(CaretText, ReadsTheTextBeforeABareCaret) {
    const std::vector<CaretCase> cases{
        {"from the range", CaretSelection::makeRange(5, 0), "HELLO", true, 3, "LLO"},
        {"from the value", CaretSelection::makeRange(5, 0), "HELLO", false, 3, "LLO"},
        {"near the start", CaretSelection::makeRange(1, 0), "HELLO", true, 5, "H"},
        {"a selection", CaretSelection::makeRange(1, 2), "HELLO", true, 5, ""},
        {"nothing at all", CaretSelection::makeMissing(), std::nullopt, true, 5, std::nullopt},
        {"a value, no range", CaretSelection::makeMissing(), "HELLO", true, 5, ""},
        {"unreadable", CaretSelection::makeUnreadable(), "HELLO", true, 5, ""},
        {"limit 0", CaretSelection::makeRange(5, 0), "HELLO", true, 0, ""},
        {"caret past the value", CaretSelection::makeRange(9, 0), "HELLO", false, 2, ""},
        {"negative caret", CaretSelection::makeRange(-1, 0), "HELLO", true, 2, ""},
        {"no text, no value", CaretSelection::makeRange(3, 0), std::nullopt, false, 2, ""},
    };
    for (const CaretCase& c : cases) {
        test::FakeCaret caret(c.selection, c.value, c.ranges);
        // The limit keeps the characters nearest the caret: caret 5 in HELLO with limit 3 gives
        // LLO, and caret 1 with limit 5 gives just H. A caret outside the value gives an empty
        // string, not a clamped one.
        EXPECT_EQ(CaretText::before(caret, c.limit), c.expected) << c.name;
    }
}

} // namespace
} // namespace kestrune
