#pragma once

#include "MorseCore/MorseTimeline.h"
#include "MorseCore/SplitMix64.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

namespace kestrune::testing {

// How a timeline is rendered for the decoder tests: a sine keyed with raised-cosine ramps,
// silence around it, and optional white Gaussian noise.
struct ToneRendering {
    double sampleRate = 48000;
    double pitch = 600;
    double amplitude = 0.5;
    double ramp = 0.005; // s, inside each mark at either end
    double leadIn = 0.5; // s of silence before the first mark
    double tail = 0.5;   // s of silence after the last mark
    // Signal-to-noise ratio in dB: the mean power of the sine while the key is down (A²/2) over
    // the variance of the noise, which is white over the whole band 0...sampleRate/2.
    std::optional<double> snrDb;
    std::uint64_t seed = 1;
};

// A uniform draw in (0, 1] from the top 53 bits.
inline double uniformOpen(SplitMix64& generator) {
    return (static_cast<double>(generator.next() >> 11) + 1) * 0x1p-53;
}

// Sample i sounds at time i / sampleRate - leadIn on the timeline.
inline std::vector<float> renderTone(const MorseTimeline& timeline, const ToneRendering& how) {
    const double r = how.sampleRate;
    const auto total =
        static_cast<std::size_t>(std::ceil((how.leadIn + timeline.duration + how.tail) * r));
    std::vector<double> signal(total, 0.0);
    for (const TimedMark& mark : timeline.marks) {
        const double start = how.leadIn + mark.start;
        const double ramp = std::min(how.ramp, mark.duration / 2);
        const auto first = static_cast<std::size_t>(std::ceil(start * r));
        const auto last =
            std::min(total, static_cast<std::size_t>(std::ceil((start + mark.duration) * r)));
        for (std::size_t i = first; i < last; ++i) {
            const double t = static_cast<double>(i) / r;
            const double into = t - start;
            const double left = mark.duration - into;
            double gain = 1;
            if (ramp > 0 && into < ramp) {
                gain = 0.5 * (1 - std::cos(std::numbers::pi * into / ramp));
            } else if (ramp > 0 && left < ramp) {
                gain = 0.5 * (1 - std::cos(std::numbers::pi * left / ramp));
            }
            signal[i] += how.amplitude * gain * std::sin(2 * std::numbers::pi * how.pitch * t);
        }
    }
    if (how.snrDb) {
        const double sigma = how.amplitude / std::numbers::sqrt2 * std::pow(10.0, -*how.snrDb / 20);
        SplitMix64 generator{how.seed};
        // Box-Muller, two normal draws per pair of uniforms.
        for (std::size_t i = 0; i < total; i += 2) {
            const double radius = std::sqrt(-2 * std::log(uniformOpen(generator)));
            const double angle = 2 * std::numbers::pi * uniformOpen(generator);
            signal[i] += sigma * radius * std::cos(angle);
            if (i + 1 < total) {
                signal[i + 1] += sigma * radius * std::sin(angle);
            }
        }
    }
    return std::vector<float>(signal.begin(), signal.end());
}

} // namespace kestrune::testing
