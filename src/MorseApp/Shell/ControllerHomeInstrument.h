#pragma once

#include "MorseApp/Home/HomeInstrument.h"
#include "MorseApp/Instrument/InstrumentController.h"

namespace kestrune {

// Home's hold on the main instrument controller. Main thread only; the controller must outlive
// it.
class ControllerHomeInstrument final : public HomeInstrument {
public:
    explicit ControllerHomeInstrument(InstrumentController& controller)
        : m_controller(controller) {}

    const Published<InstrumentState>& state() const override { return m_controller.state(); }
    QString morse() const override { return m_controller.morse(); }
    void clear() override { m_controller.clear(); }
    PlaceText& transcript() override { return m_controller; }

private:
    InstrumentController& m_controller;
};

} // namespace kestrune
