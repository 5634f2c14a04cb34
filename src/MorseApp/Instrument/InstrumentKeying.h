#pragma once

#include "MorseCore/KeyRouter.h"
#include "MorseCore/KeyingMode.h"

namespace kestrune {

// What a key means to the instrument, published as one value (InstrumentController::keying()):
// the keying mode of its settings and the key context of its routing.
struct InstrumentKeying {
    KeyingMode mode;
    KeyContext context = KeyContext::instrument;

    friend bool operator==(const InstrumentKeying&, const InstrumentKeying&) = default;
};

} // namespace kestrune
