#pragma once

#include "MorseApp/Instrument/InstrumentController.h"
#include "Support/FakeTime.h"

#include <initializer_list>
#include <memory>

namespace kestrune::test {

// A real instrument controller on virtual time, with recording sound and page, keyed by hand.
struct InstrumentRig {
    FakeClock time;
    FakeScheduler scheduler{time};
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    std::shared_ptr<RecordingMachine> machine = std::make_shared<RecordingMachine>();
    InstrumentController controller{
        InstrumentModel(InstrumentSettings(MorseTiming(18, 8), KeyingMode::makeStraight())), sound,
        machine, time.clock(), scheduler.scheduler()};

    void keyAt(bool down, double t) {
        scheduler.advanceTo(t);
        controller.key(RoutedKey::makeStraight(down), t);
    }
    // Presses of the given lengths 0.15 s apart from `start`; the letter is left open.
    void press(double start, std::initializer_list<double> lengths) {
        double t = start;
        for (const double length : lengths) {
            keyAt(true, t);
            keyAt(false, t + length);
            t += length + 0.15;
        }
    }
    // Keys one letter from `start` and lets it close and its word end.
    void letter(double start, std::initializer_list<double> lengths) {
        press(start, lengths);
        scheduler.advanceTo(start + 5);
    }
};

} // namespace kestrune::test
