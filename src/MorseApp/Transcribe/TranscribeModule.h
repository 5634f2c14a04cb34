#pragma once

#include "MorseApp/Kit/PlaceModule.h"
#include "MorseApp/Transcribe/TranscribeInstrument.h"

#include <memory>

namespace kestrune {

class TranscribeController;

// The Transcribe place: dots and dashes to text and text to dots and dashes. Builds the
// Transcribe controller on the shared parts, makes its panel, offers the direction's input to the
// edit commands and types the keys of the answer context into the field shown. Main thread only.
class TranscribeModule final : public PlaceModule {
public:
    explicit TranscribeModule(std::unique_ptr<TranscribeInstrument> instrument);
    ~TranscribeModule() override;

    bool shows(const Place& place) const override { return place.kind == Place::Kind::transcribe; }
    void build(const PlaceParts& parts) override;
    QWidget* makePanel(const Place& place) override;
    PlaceText* placeText(const Place& place) override;
    bool answerKey(const Place& place, const KeyEvent& event, QWidget* window) override;

    // None before build().
    TranscribeController* controller() const { return m_controller.get(); }

private:
    std::unique_ptr<TranscribeInstrument> m_instrument;
    std::unique_ptr<TranscribeController> m_controller;
};

} // namespace kestrune
