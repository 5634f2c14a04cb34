#pragma once

#include "MorseCore/MorseGlyph.h"
#include "MorseCore/MorseTimeline.h"

#include <optional>
#include <vector>

namespace kestrune {

// The arithmetic of measuring a hand's dit from a run of presses keyed to a known code.
// Pure; any thread.
struct Calibration {
    Calibration() = delete;

    // One estimate of the unit per element and per gap, in the order d0, d1, g1, d2, g2, ...:
    // each press's duration (a third of it where the code has a dah) and, from the second press
    // on, the silence since the previous press ended. Only as many presses as the code has
    // symbols count, and the other way round.
    static std::vector<double> samples(const std::vector<TimedMark>& presses,
                                       const MorseCode& code);
};

// None for no values; else the middle value, or the mean of the two middle values for an even
// count. Values that are not numbers have no place in the order and are left out.
std::optional<double> median(std::vector<double> values);

} // namespace kestrune
