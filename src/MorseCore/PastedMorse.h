#pragma once

#include "MorseCore/MorseGlyph.h"

#include <QStringView>

#include <optional>
#include <vector>

namespace kestrune {

// One letter read from pasted dots and dashes.
struct PastedLetter {
    MorseCode code;                  // never empty
    std::optional<MorseGlyph> glyph; // none when the code spells nothing

    friend bool operator==(const PastedLetter&, const PastedLetter&) = default;
};

// Reads dots and dashes that a user pasted or typed into words of letters. Pure; any thread.
class PastedMorse {
public:
    PastedMorse() = delete;

    using Word = std::vector<PastedLetter>;

    // Spaces or tabs since the previous element that end the word as well as the letter.
    static constexpr int wordGapSpaces = 3;

    // Dits: "." U+00B7 U+2022. Dahs: "-" "_" U+2013. Words end at "/", "|" and line breaks, or at
    // three or more spaces; one or two spaces end a letter. Anything else is skipped. None when
    // the text holds no letter.
    static std::optional<std::vector<Word>> parse(QStringView text);
};

} // namespace kestrune
