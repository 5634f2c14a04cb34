#pragma once

#include "MorseApp/Instrument/InstrumentRouting.h"
#include "MorseMachine/Framing.h"

#include <optional>

namespace kestrune {

// What the navigator steers on the instrument when the place changes: what it sends, the guide
// marks, the place's routing (where key presses go, whether the transcript records, which
// surface hears decoded letters, the on-screen knob) with the expected letter, and the camera
// framing. Main thread only.
class NavigatedInstrument {
public:
    virtual ~NavigatedInstrument() = default;

    // Ends a running playback as not completed, without printing the cut, and runs the
    // completion that ending it gives; with nothing being sent, sends the queued page commands.
    // The hand is not released.
    virtual void stopSending() = 0;
    // Forgets the guide marks shown on the tape and tells the page with one command; does
    // nothing when none are shown.
    virtual void clearGhost() = 0;
    // Applies the routing whole; the decoder stops expecting a letter.
    virtual void route(const InstrumentRouting& routing) = 0;
    // None until a framing was set.
    virtual std::optional<Framing> framing() const = 0;
    // Sets the framing and sends the page the one framing command.
    virtual void setFraming(Framing framing) = 0;
};

} // namespace kestrune
