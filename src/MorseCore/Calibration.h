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

    // The presses of one keyed letter and the code it was meant to be.
    struct Run {
        std::vector<TimedMark> presses;
        MorseCode target;

        friend bool operator==(const Run&, const Run&) = default;
    };

    // The median of the run's samples, in seconds; none unless the target is non-empty and was
    // keyed with exactly one press per symbol.
    static std::optional<double> unit(const std::vector<TimedMark>& presses,
                                      const MorseCode& target);

    // The median over the samples of every run that matches its target, in run order; runs that
    // do not match are left out, not refused. None when no run matches.
    static std::optional<double> unit(const std::vector<Run>& runs);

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
