#pragma once

#include "MorseApp/Instrument/LetterStream.h"
#include "MorseCore/KeyRouter.h"

#include <optional>

namespace kestrune {

// Where the instrument's input and output go in one place: the whole of it is applied at once
// (InstrumentController::route), so no place is left half routed. The defaults are a fresh
// controller's: keys key the instrument, the transcript records, nobody but harnesses hears,
// the knob keys.
struct InstrumentRouting {
    // Where key presses go.
    KeyContext keyContext = KeyContext::instrument;
    // Hand-keyed letters enter the transcript.
    bool transcribing = true;
    // Which surface hears the letter stream; none delivers to harness listeners only.
    std::optional<Surface> surface = std::nullopt;
    // Pressing the on-screen knob keys the machine; when false it ends a send instead.
    bool knobKeys = true;

    friend bool operator==(const InstrumentRouting&, const InstrumentRouting&) = default;
};

} // namespace kestrune
