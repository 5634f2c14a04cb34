#pragma once

#include "MorseCore/MorseGlyph.h"

#include <QString>

namespace kestrune {

// A code as text.
namespace MorseString {

// For display: a middle dot (U+00B7) per dit and an en dash (U+2013) per dah, no separators.
QString of(const MorseCode& code);

// For screen readers: "dit" and "dah" joined by single blanks ("dah dit dah dit" for C).
QString spoken(const MorseCode& code);

} // namespace MorseString

} // namespace kestrune
