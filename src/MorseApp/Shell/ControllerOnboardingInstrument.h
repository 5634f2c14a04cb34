/*
 * Gives the welcome its access to the main instrument: hearing it, setting it up, calibrating the
 * hand and drawing on the page. Listening and expectations are tagged Surface::onboarding, while
 * the ghost and the framing go to the controller's page. No copy of any setting is kept here, so a
 * change made during the welcome acts on the main instrument itself.
 */
#pragma once

#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Onboarding/OnboardingInstrument.h"

#include <utility>

namespace kestrune {

// The welcome's hold on the main instrument controller. Main thread only; the controller must
// outlive it.
class ControllerOnboardingInstrument final : public OnboardingInstrument {
public:
    explicit ControllerOnboardingInstrument(InstrumentController& controller)
        : m_controller(controller) {}

    Clock clock() const override { return m_controller.clock(); }
    // The caller fills in the whole listener, so the welcome can follow any of the events an
    // InstrumentListener offers.
    ListenerToken listen(InstrumentListener listener) override {
        return m_controller.subscribe(Surface::onboarding, std::move(listener));
    }
    void apply(const InstrumentSettings& settings) override { m_controller.apply(settings); }

    void expect(std::optional<Expectation> expectation) override {
        m_controller.expect(std::move(expectation), Surface::onboarding);
    }
    void calibrate(const MorseCode& code, const QString& label) override {
        m_controller.calibrate(code, label);
    }
    void cancelCalibration() override { m_controller.cancelCalibration(); }
    double handUnit() const override { return m_controller.handUnit(); }
    void restartHand() override { m_controller.restartHand(); }
    void restartSession() override { m_controller.restartSession(); }
    // A reference, not a copy: a caller that wants to keep the tape as it is now must copy it.
    const SessionTape& sessionTape() const override { return m_controller.sessionTape(); }
    void forgetPendingLetter() override { m_controller.forgetPendingLetter(); }

    void feedClear(double cm) override { m_controller.feedClear(cm); }
    void showGhost(const MorseCode& code, const QString& label,
                   std::optional<double> unit) override {
        m_controller.page().showGhost(code, label, unit);
    }
    void clearGhost() override { m_controller.page().clearGhost(); }
    // Empty when the page reports no framing, so check it before handing the value back to
    // setFraming.
    std::optional<Framing> framing() const override { return m_controller.page().framing(); }
    void setFraming(Framing framing) override { m_controller.page().setFraming(framing); }

private:
    InstrumentController& m_controller;
};

} // namespace kestrune
