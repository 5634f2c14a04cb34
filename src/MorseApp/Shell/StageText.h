#pragma once

#include "MorseCore/Place.h"
#include "MorseCore/PlaceText.h"

#include <optional>

namespace kestrune {

class InstrumentController;

// What home's free-play stage offers the edit commands: no text to copy (the stage shows the
// tape, not a transcript), and Clear as soon as the stage has marks or the instrument can
// clear. Main thread only; the controller must outlive it.
class StageText final : public PlaceText {
public:
    explicit StageText(InstrumentController& controller)
        : m_controller(controller) {}

    InstrumentController& controller() const { return m_controller; }

    QString copyableText() const override { return {}; }
    QString copyableMorse() const override { return {}; }
    bool canClear() const override;
    void clear() override;

private:
    InstrumentController& m_controller;
};

// The place texts there are; each may be missing.
struct PlaceTexts {
    PlaceText* instrument = nullptr;
    PlaceText* stage = nullptr;
    PlaceText* write = nullptr;
    PlaceText* transcribe = nullptr;
    PlaceText* library = nullptr;
};

// What the place in front offers the edit commands (none when there is no navigator yet: the
// instrument). The Learn places and onboarding offer nothing; Write without its controller
// offers the instrument's transcript.
PlaceText* placeText(const std::optional<Place>& place, const PlaceTexts& texts);

} // namespace kestrune
