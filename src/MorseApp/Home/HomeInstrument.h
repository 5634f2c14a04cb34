#pragma once

#include "MorseApp/Instrument/InstrumentState.h"
#include "MorseCore/PlaceText.h"
#include "MorseCore/Published.h"

#include <QString>

namespace kestrune {

// All home asks of the main instrument: its published text, code being keyed and marks, the
// text as dots and dashes, Clear, and its transcript for the edit commands of free play. Main
// thread only.
class HomeInstrument {
public:
    virtual ~HomeInstrument() = default;

    virtual const Published<InstrumentState>& state() const = 0;
    // The decoded text as dots and dashes.
    virtual QString morse() const = 0;
    // Cuts a send, lets go of the key, empties the paper, the transcript and the drawn tape.
    virtual void clear() = 0;
    // What the edit commands act on in free play: the instrument's transcript.
    virtual PlaceText& transcript() = 0;
};

} // namespace kestrune
