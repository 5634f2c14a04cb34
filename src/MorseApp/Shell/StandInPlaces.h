#pragma once

#include "MorseApp/Kit/PlaceModule.h"

#include <QObject>

#include <memory>
#include <optional>

namespace kestrune {

class HomeInstrument;

// The places whose modules are still to come, as each is without its controller: Write is free
// play on the instrument's transcript, onboarding a Skip button that ends it, the Learn places,
// Transcribe and the Library an empty panel that offers nothing. A place's own module, once in
// the list, takes its place from this one. Main thread only.
class StandInPlaces final : public QObject, public PlaceModule {
    Q_OBJECT

public:
    StandInPlaces();
    ~StandInPlaces() override;

    bool shows(const Place&) const override { return true; }
    void build(const PlaceParts& parts) override;
    QWidget* makePanel(const Place& place) override;
    PlaceText* placeText(const Place& place) override;
    // Free play keys the instrument and transcribes; the other places are routed as the
    // navigator routes them.
    InstrumentRouting routing(const Place& place) const override;
    // The compose field is Write's and the answer field Transcribe's: without their
    // controllers no key is typed into them.
    bool answerKey(const Place& place, const KeyEvent& event, QWidget* window) override;

private:
    static QWidget* emptyPanel();
    QWidget* onboardingPanel();
    void skipOnboarding();

    std::optional<PlaceParts> m_parts;
    std::unique_ptr<HomeInstrument> m_freePlay; // free play's hold on the instrument
};

} // namespace kestrune
