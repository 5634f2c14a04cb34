#pragma once

#include "MorseApp/Instrument/InstrumentState.h"
#include "MorseApp/Instrument/LetterStream.h"
#include "MorseCore/KeyRouter.h"
#include "MorseCore/MorseTiming.h"
#include "MorseCore/Published.h"
#include "MorseCore/SessionTape.h"
#include "MorseCore/Subscription.h"

#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// All Write asks of the main instrument: the code being keyed, the texts keyed while Write hears,
// where typed keys go, playing the message with the glyph being sounded, the hand's session tape,
// and Clear. Main thread only.
class WriteInstrument {
public:
    virtual ~WriteInstrument() = default;

    // The instrument's published state; Write shows its code being keyed.
    virtual const Published<InstrumentState>& state() const = 0;
    // Hears every text keyed while the Write surface is the one that hears.
    virtual ListenerToken listen(std::function<void(const TextEvent&)> text) = 0;
    // Where typed keys go: the instrument, the compose field, or the answer field. Routing in
    // force is left alone.
    virtual void setKeyContext(KeyContext context) = 0;
    // The hand tape covers only what is keyed from now on.
    virtual void restartSession() = 0;
    virtual const SessionTape& sessionTape() const = 0;
    // Lets go of the key and drops the letter being keyed.
    virtual void cancelPress() = 0;

    // Plays `text` at `timing` through the machine, its glyphs shown; a running playback is cut
    // first. False, calling nothing back, when the text has nothing to play; else `ended` runs
    // once when the playback completes (true) or is cut (false).
    virtual bool play(const QString& text, const MorseTiming& timing,
                      std::function<void(bool completed)> ended) = 0;
    virtual void stopPlaying() = 0;
    // Hears the index of the glyph a playback sounds (none between glyphs) while it lives.
    virtual Subscription followSounding(std::function<void(std::optional<int> glyph)> glyph) = 0;

    // Whether Clear has anything to clear on the instrument.
    virtual bool canClear() const = 0;
    // Cuts a send, lets go of the key, empties the paper, the transcript and the drawn tape.
    virtual void clear() = 0;
};

} // namespace kestrune
