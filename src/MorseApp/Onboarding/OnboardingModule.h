#pragma once

#include "MorseApp/Kit/PlaceModule.h"
#include "MorseApp/Onboarding/OnboardingInstrument.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

class KeyRecorder;
class OnboardingController;

// The onboarding place: builds the onboarding controller on the main instrument and the stores,
// and shows its steps in an `OnboardingView` that follows the controller, the settings and the
// key recorder in place. Without a progress store there is no controller and the place is empty.
// Main thread only.
class OnboardingModule final : public QObject, public PlaceModule {
    Q_OBJECT

public:
    // Opens the share menu of the finale from `anchor`: the one given here, else the shared
    // parts' share. Without either the finale's "Share Tape Image" stays disabled.
    using ShareFinale = std::function<void(QWidget* anchor)>;

    explicit OnboardingModule(std::unique_ptr<OnboardingInstrument> instrument,
                              ShareFinale shareFinale = {});
    ~OnboardingModule() override;

    bool shows(const Place& place) const override;
    void build(const PlaceParts& parts) override;
    QWidget* makePanel(const Place& place) override;
    InstrumentSettings keyed(const InstrumentSettings& chosen) const override;
    // The finale shares its SOS.
    std::optional<ShareSite> shareSite(const Place& place) const override;
    std::optional<ShareSubject> shareSubject(ShareSite site) const override;

    // None before build() or without a progress store.
    OnboardingController* controller() const { return m_controller.get(); }

private:
    // Runs `action` after the current event: a move replaces the panel that asked for it.
    void later(std::function<void()> action);

    std::unique_ptr<OnboardingInstrument> m_instrument;
    ShareFinale m_shareFinale;
    std::optional<PlaceParts> m_parts;
    // The recorder the shell passes, else one of the module's own.
    std::unique_ptr<KeyRecorder> m_ownRecorder;
    std::unique_ptr<OnboardingController> m_controller;
};

} // namespace kestrune
