#pragma once

#include "AnywhereFakes.h"
#include "MorseApp/Shell/ControllerAnywhereInstrument.h"
#include "MorseApp/TypeAnywhere/AnywhereController.h"
#include "Support/FakeTime.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace kestrune::test {

constexpr std::uint64_t rightOption = 0x40;
constexpr double unit = 1.2 / AppSettings::defaultWPM;

inline std::expected<void, FileError> noWrite(const QByteArray&, const QString&) {
    return {};
}

// Type Anywhere with the real instrument, gate, handler and pill on virtual time; the display
// server, the focus and the target application are fakes.
struct AnywhereRig {
    QTemporaryDir folder;
    FakeClock time{100};
    FakeScheduler scheduler{time};
    SettingsStore store{folder.path(), scheduler.scheduler(), &noWrite};
    std::shared_ptr<PostLedger> ledger = std::make_shared<PostLedger>();
    std::shared_ptr<FakeTap> tap = std::make_shared<FakeTap>(ledger, time.clock());
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    std::shared_ptr<InertEngine> engine = std::make_shared<InertEngine>();
    std::shared_ptr<RecordingPanel> panel = std::make_shared<RecordingPanel>();
    std::shared_ptr<PillMachine> pill =
        std::make_shared<PillMachine>(panel, time.clock(), scheduler.scheduler());
    std::shared_ptr<CountingActivity> activity = std::make_shared<CountingActivity>();
    std::shared_ptr<FakeFocus> focus = std::make_shared<FakeFocus>();
    bool trusted = true;
    bool secure = false;
    QStringList running;
    static constexpr std::int32_t ownPID = 7;
    static constexpr std::int32_t otherPID = 42;
    // The process whose window takes the keys, as the tap and the typing would find it: another
    // application's at first; none: it cannot be told.
    std::optional<std::int32_t> front = otherPID;
    std::unique_ptr<AnywhereController> controller;

    explicit AnywhereRig(bool enabled = true, std::shared_ptr<TypingSink> poster = nullptr) {
        store.modify([enabled](AppSettings& settings) {
            settings.anywhere.enabled = enabled;
            settings.anywhere.sound = true;
        });
        AnywhereController::Services services;
        services.settings = &store;
        services.sound = sound;
        services.engine = engine;
        services.poster = poster ? std::move(poster) : sink;
        services.tap = tap;
        services.trust = [this] { return trusted; };
        services.pill = pill;
        services.activity = activity;
        services.clock = time.clock();
        services.schedule = scheduler.scheduler();
        services.secureInput = [this] { return secure; };
        services.focus = focus;
        services.runningApps = [this] { return running; };
        services.ownPID = ownPID;
        services.focusedProcess = [this] { return front; };
        services.makeInstrument = &ControllerAnywhereInstrument::make;
        controller = std::make_unique<AnywhereController>(std::move(services));
    }

    void event(TapEvent event, double t) {
        scheduler.advanceTo(t);
        event.timestamp = static_cast<std::uint64_t>(t * 1e9);
        // As the X tap asks of each press: whose window takes the keys; a window whose owner
        // cannot be told counts as our own.
        tap->handler.handle(event, !front || *front == ownPID);
        drainMainQueue();
    }
    void modifier(bool down, double t) {
        TapEvent flags;
        flags.type = TapEvent::flagsChanged;
        flags.keyCode = 61;
        flags.flags = down ? rightOption : 0;
        event(flags, t);
    }
    void click(double t) {
        TapEvent mouse;
        mouse.type = TapEvent::leftMouseDown;
        event(mouse, t);
    }
    // Keys presses of the given lengths in units, one unit apart; answers when the last ends.
    double key(double start, std::initializer_list<double> units) {
        double t = start;
        for (const double length : units) {
            modifier(true, t);
            modifier(false, t + length * unit);
            t += (length + 1) * unit;
        }
        return t - unit;
    }
    // A letter, then time enough for it to close but not for a word gap.
    double letter(double start, std::initializer_list<double> units) {
        const double end = key(start, units) + 3 * unit;
        scheduler.advanceTo(end);
        drainMainQueue();
        return end;
    }
    InstrumentController& instrument() {
        return static_cast<ControllerAnywhereInstrument&>(controller->instrument()).controller();
    }
    void settle(double seconds) {
        scheduler.advance(seconds);
        drainMainQueue();
    }
};

} // namespace kestrune::test
