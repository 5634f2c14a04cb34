#pragma once

#include "MorseApp/Instrument/LetterStream.h"
#include "MorseCore/GlyphDisplay.h"
#include "MorseCore/KeyRouter.h"
#include "MorseCore/KeyingMode.h"
#include "MorseCore/MorseTiming.h"
#include "MorseCore/StraightKeyDecoder.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace kestrune {

// All the Learn controller asks of the instrument: play a text, stop it, print or forget what a
// held playback kept back, close the letter being keyed, hear the Learn surface's letters, guide
// the decoder, route typed keys, and tell how the hand keys. Main thread only.
class LearnInstrument {
public:
    virtual ~LearnInstrument() = default;

    // The instrument's uptime clock, in seconds: the time base of keyed letters' presses.
    virtual double now() const = 0;

    // Hears every letter keyed while the Learn surface is the one that hears.
    virtual ListenerToken listen(std::function<void(const TimedLetter&)> letter) = 0;

    // Plays `text` at `timing` with one label per glyph, printed as `display` says; a running
    // playback is cut first. False, calling nothing back, when the text gives nothing to play or
    // the labels do not fit its glyphs; else `done` runs once on the main thread when the
    // playback ends or is cut.
    virtual bool play(const QString& text, const MorseTiming& timing,
                      const std::vector<QString>& labels, GlyphDisplay display,
                      std::function<void()> done) = 0;
    // Ends a running playback as not completed and runs its completion; with `printingCut` the
    // letter being sent prints at once. With nothing playing, the queued page pictures go out.
    virtual void stopPlaying(bool printingCut) = 0;
    // Prints the labels a held playback kept back, as the machine's own output.
    virtual void revealHeldGlyphs() = 0;
    virtual void forgetHeldGlyphs() = 0;

    // True while the key is down or the decoder holds an unfinished letter.
    virtual bool letterPending() const = 0;
    // Closes the unfinished letter now; its letter reaches the listeners before this returns.
    virtual void closeLetter() = 0;
    // The letter the decoder should wait for; changed only while the Learn surface hears.
    virtual void expect(std::optional<Expectation> expectation) = 0;

    // Where typed keys go: the instrument, or the answer field.
    virtual void setKeyContext(KeyContext context) = 0;
    // How the hand keys: only a straight key's presses measure the hand.
    virtual KeyingMode keying() const = 0;
};

} // namespace kestrune
