#pragma once

#include "MorseCore/MorseGlyph.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <vector>

namespace kestrune {

// The fixed table of 54 characters and their codes, with lookup both ways and the parser of
// typed dots and dashes. Built on first use and read-only after: any thread.
class MorseTable {
public:
    MorseTable() = delete;

    // A run of this many dits or more is the error prosign.
    static constexpr std::size_t errorLength = 8;

    // "A" to "Z", "0" to "9", then . , ? ' ! / ( ) & : ; = + - _ " $ @
    static const std::vector<QString>& characters();

    // Upper-cases with full Unicode rules first; none when the result is not one table character.
    static std::optional<MorseCode> code(const QString& character);
    static MorseCode code(Prosign prosign);
    static std::optional<MorseCode> code(const MorseGlyph& glyph);

    // Eight or more dits read as the error prosign; the empty code spells nothing.
    static std::optional<MorseGlyph> glyph(const MorseCode& code);

    // Dots: "." U+00B7 U+2022. Dashes: "-" U+2013 "_" U+2212. Anything else gives none; "" gives
    // the empty code.
    static std::optional<MorseCode> parse(QStringView text);
};

} // namespace kestrune
