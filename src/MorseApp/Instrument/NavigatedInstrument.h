#pragma once

#include "MorseApp/Instrument/LetterStream.h"
#include "MorseCore/KeyRouter.h"
#include "MorseMachine/Framing.h"

#include <optional>

namespace kestrune {

// What the navigator steers on the instrument when the place changes: what it sends, the guide
// marks, where key presses go, which surface hears decoded letters, the expected letter, the
// on-screen knob and the camera framing. Main thread only.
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
    virtual void setKeyContext(KeyContext context) = 0;
    virtual void setTranscribing(bool transcribing) = 0;
    // The letter stream's audience; none delivers to harness listeners only.
    virtual void setActiveSurface(std::optional<Surface> surface) = 0;
    // The decoder stops expecting a letter.
    virtual void clearExpectation() = 0;
    // When false, pressing the on-screen knob ends a send instead of keying.
    virtual void setKnobKeys(bool keys) = 0;
    // None until a framing was set.
    virtual std::optional<Framing> framing() const = 0;
    // Sets the framing and sends the page the one framing command.
    virtual void setFraming(Framing framing) = 0;
};

} // namespace kestrune
