#pragma once

#include "MorseCore/MorseTiming.h"
#include "MorseCore/SessionTape.h"

#include <QString>

#include <functional>

namespace kestrune {

// All Transcribe asks of the main instrument: play the message as a tape or as text, stop it,
// and Clear. Main thread only.
class TranscribeInstrument {
public:
    virtual ~TranscribeInstrument() = default;

    // Plays `tape`, or `text` at `timing`, through the machine; a running playback is cut first.
    // False, calling nothing back, when there is nothing to play; else `ended` runs once when the
    // playback completes (true) or is cut (false).
    virtual bool playTape(const SessionTape& tape, std::function<void(bool completed)> ended) = 0;
    virtual bool playText(const QString& text, const MorseTiming& timing,
                          std::function<void(bool completed)> ended) = 0;
    virtual void stopPlaying() = 0;

    // Whether Clear has anything to clear on the instrument.
    virtual bool canClear() const = 0;
    // Cuts a send, lets go of the key, empties the paper, the transcript and the drawn tape.
    virtual void clear() = 0;
};

} // namespace kestrune
