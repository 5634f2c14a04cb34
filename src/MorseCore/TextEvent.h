#pragma once

#include "MorseCore/InstrumentOutput.h"
#include "MorseCore/MorseGlyph.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrune {

// Keyed Morse as text fields receive it: a finished letter, a word gap, or an erase (the error
// prosign: take back the last word).
struct TextEvent {
    enum class Kind { letter, wordGap, erase };

    Kind kind = Kind::wordGap;
    QString text;                    // letter: its printed text
    std::optional<MorseGlyph> glyph; // letter: what it spells; none when nothing
    MorseCode code;                  // letter: the code as keyed

    static TextEvent makeLetter(QString text, std::optional<MorseGlyph> glyph, MorseCode code) {
        return {Kind::letter, std::move(text), std::move(glyph), std::move(code)};
    }
    static TextEvent makeWordGap() { return {}; }
    static TextEvent makeErase() { return {Kind::erase, {}, std::nullopt, {}}; }

    // The events in the outputs of one call of the instrument model. A printed glyph or an erase
    // waits for the letter that closes after it; every output but those, letters and word gaps
    // is ignored.
    static std::vector<TextEvent> from(const std::vector<InstrumentOutput>& outputs);

    friend bool operator==(const TextEvent&, const TextEvent&) = default;
};

} // namespace kestrune
