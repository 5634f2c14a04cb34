/*
 * Lets a test key Morse by calling functions with times in seconds. A press becomes a tap event
 * for the handler, and the controller's work then runs as the scheduler advances and the main
 * queue is drained. Nothing waits for real time, so tests pass times that move forward, usually
 * the value answered by the call before.
 */
#pragma once

// Type Anywhere with the real controller, instrument, gate and handler on virtual time; the
// display server and the application in front are fakes.

#include "../AnywhereFakes.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Shell/ControllerAnywhereInstrument.h"
#include "MorseApp/TypeAnywhere/AnywhereController.h"
#include "MorseAudio/SoundDriving.h"
#include "Support/FakeTime.h"

#include <QTemporaryDir>

#include <memory>

namespace kestrune::test {

// Reports success without writing, so settings changes stay in memory.
inline std::expected<void, FileError> noWrite(const QByteArray&, const QString&) {
    return {};
}

struct AnywhereViewsRig {
    static constexpr std::uint64_t rightAlt = 0x40;
    // Seconds in one Morse unit: a standard word is 50 units, so a minute gives 60 / 50 = 1.2
    // divided by the speed. At 20 words a minute that is 0.06.
    static constexpr double unit = 1.2 / AppSettings::defaultWPM;
    static constexpr std::int32_t ownPID = 7;

    QTemporaryDir folder;
    FakeClock time{100};
    FakeScheduler scheduler{time};
    SettingsStore store{folder.path(), scheduler.scheduler(), &noWrite};
    std::shared_ptr<PostLedger> ledger = std::make_shared<PostLedger>();
    std::shared_ptr<FakeTap> tap = std::make_shared<FakeTap>(ledger, time.clock());
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<RecordingPanel> panel = std::make_shared<RecordingPanel>();
    bool trusted = true;
    bool secure = false;
    QStringList running;
    // Declared last and so destroyed first, while the members its services point to still exist.
    std::unique_ptr<AnywhereController> controller;

    explicit AnywhereViewsRig(bool enabled = true, bool trust = true)
        : trusted(trust) {
        // Set before the controller is made, so that it starts with this value.
        store.modify([enabled](AppSettings& settings) { settings.anywhere.enabled = enabled; });
        AnywhereController::Services services;
        services.settings = &store;
        services.sound = std::make_shared<RecordingSound>();
        services.poster = sink;
        services.tap = tap;
        // This and the lambdas below read the rig's fields at each call, so a test can change them
        // while the controller runs.
        services.trust = [this] { return trusted; };
        services.pill = std::make_shared<PillMachine>(panel, time.clock(), scheduler.scheduler());
        services.clock = time.clock();
        services.schedule = scheduler.scheduler();
        services.ownPID = ownPID;
        services.secureInput = [this] { return secure; };
        services.runningApps = [this] { return running; };
        services.makeInstrument = &ControllerAnywhereInstrument::make;
        controller = std::make_unique<AnywhereController>(std::move(services));
    }

    void modifier(bool down, double t) {
        // Timers due before t must fire before the event does, as they would in real time.
        scheduler.advanceTo(t);
        TapEvent flags;
        flags.type = TapEvent::flagsChanged;
        flags.keyCode = 61;
        flags.flags = down ? rightAlt : 0;
        // Tap events carry nanoseconds.
        flags.timestamp = static_cast<std::uint64_t>(t * 1e9);
        tap->handler.handle(flags);
        drainMainQueue();
    }
    // Keys presses of the given lengths in units, one unit apart; answers when the last ends.
    double key(double start, std::initializer_list<double> units) {
        double t = start;
        for (const double length : units) {
            modifier(true, t);
            modifier(false, t + length * unit);
            t += (length + 1) * unit;
        }
        // The loop adds a gap after the last press too; this takes it off. Two presses of one unit
        // advance t by 4 units, and the last one ended at 3.
        return t - unit;
    }
    // A letter, then time enough for it to close but not for a word gap.
    double letter(double start, std::initializer_list<double> units) {
        const double end = key(start, units) + 3 * unit;
        settleTo(end);
        return end;
    }
    void settleTo(double t) {
        // Timers may leave work on the main queue, so it is drained after them.
        scheduler.advanceTo(t);
        drainMainQueue();
    }
};

} // namespace kestrune::test
