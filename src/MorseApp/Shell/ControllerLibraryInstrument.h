#pragma once

#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Library/LibraryInstrument.h"

#include <utility>

namespace kestrune {

// The Library's hold on the main instrument controller. Main thread only; the controller must
// outlive it.
class ControllerLibraryInstrument final : public LibraryInstrument {
public:
    explicit ControllerLibraryInstrument(InstrumentController& controller)
        : m_controller(controller) {}

    bool replay(const SessionTape& tape, std::function<void(bool completed)> ended) override {
        return m_controller.sender().sendTape(tape, std::move(ended));
    }
    void stopReplay() override { m_controller.sender().stopSending(); }

private:
    InstrumentController& m_controller;
};

} // namespace kestrune
