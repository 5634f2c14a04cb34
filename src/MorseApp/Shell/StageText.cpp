/*
 * Chooses which text the edit commands act on for the place in front, and adapts the instrument's
 * controller to that role for home. A null result means the place offers nothing, or that its text
 * was not given.
 */
#include "MorseApp/Shell/StageText.h"

#include "MorseApp/Instrument/InstrumentController.h"

namespace kestrune {

bool StageText::canClear() const {
    return m_controller.stageHasMarks() || m_controller.canClear();
}

void StageText::clear() {
    m_controller.clear();
}

PlaceText* placeText(const std::optional<Place>& place, const PlaceTexts& texts) {
    if (!place) {
        return texts.instrument;
    }
    switch (place->kind) {
    case Place::Kind::home:
        return texts.stage;
    case Place::Kind::write:
        return texts.write ? texts.write : texts.instrument;
    case Place::Kind::transcribe:
        return texts.transcribe;
    case Place::Kind::library:
        return texts.library;
    case Place::Kind::learn:
    case Place::Kind::lesson:
    case Place::Kind::onboarding:
    case Place::Kind::drill:
        return nullptr;
    }
    // Reached only by a kind outside the enumerators.
    return nullptr;
}

} // namespace kestrune
