#pragma once

#include "MorseCore/MorseGlyph.h"

#include <optional>
#include <vector>

namespace kestrune {

// The keyed signal of a row of characters as bars of one unit each, with three units of silence
// before, between and after the characters and one between the elements of a character.
namespace SignalBars {

inline constexpr int edgeUnits = 3;   // silence before the first and after the last character
inline constexpr int letterUnits = 3; // silence between characters
inline constexpr int elementUnits = 1;
inline constexpr int ditUnits = 1;
inline constexpr int dahUnits = 3;

// For each unit, the index of the character keying in it, or none for silence. No characters
// give six units of silence.
std::vector<std::optional<int>> owners(const std::vector<MorseCode>& codes);

// For each unit, whether it is keyed.
std::vector<bool> keyed(const std::vector<MorseCode>& codes);

} // namespace SignalBars

} // namespace kestrune
