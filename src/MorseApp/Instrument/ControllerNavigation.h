#pragma once

#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Instrument/NavigatedInstrument.h"

namespace kestrune {

// The navigator's hold on the main instrument controller. Main thread only; the controller must
// outlive it.
class ControllerNavigation final : public NavigatedInstrument {
public:
    explicit ControllerNavigation(InstrumentController& controller)
        : m_controller(controller) {}

    void stopSending() override { m_controller.sender().stopSending(); }
    void clearGhost() override { m_controller.page().clearGhost(); }
    void route(const InstrumentRouting& routing) override { m_controller.route(routing); }
    std::optional<Framing> framing() const override { return m_controller.page().framing(); }
    void setFraming(Framing framing) override { m_controller.page().setFraming(framing); }

private:
    InstrumentController& m_controller;
};

} // namespace kestrune
