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

    void stopSending() override { m_controller.stopSending(); }
    void clearGhost() override { m_controller.clearGhost(); }
    void setKeyContext(KeyContext context) override { m_controller.keyContext = context; }
    void setTranscribing(bool transcribing) override { m_controller.transcribing = transcribing; }
    void setActiveSurface(std::optional<Surface> surface) override {
        m_controller.setActiveSurface(surface);
    }
    // Only the surface that hears may change the expectation; with none hearing, changing the
    // surface has already dropped it.
    void clearExpectation() override {
        if (const auto surface = m_controller.activeSurface()) {
            m_controller.expect(std::nullopt, *surface);
        }
    }
    void setKnobKeys(bool keys) override { m_controller.knobKeys = keys; }
    std::optional<Framing> framing() const override { return m_controller.framing(); }
    void setFraming(Framing framing) override { m_controller.setFraming(framing); }

private:
    InstrumentController& m_controller;
};

} // namespace kestrune
