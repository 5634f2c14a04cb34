#pragma once

#include <cstdint>

namespace kestrune {

// The seeded 64-bit generator behind course sessions and synthesised sounds: a given seed always
// gives the same sequence, on every machine. Draw only through next(); the standard library's
// distributions differ between implementations and would break that.
struct SplitMix64 {
    static constexpr std::uint64_t increment = 0x9E3779B97F4A7C15; // the golden ratio
    static constexpr std::uint64_t firstMultiplier = 0xBF58476D1CE4E5B9;
    static constexpr std::uint64_t secondMultiplier = 0x94D049BB133111EB;

    std::uint64_t state = 0; // the seed, set by the owner

    // Unsigned arithmetic wraps modulo 2^64, as the generator requires.
    constexpr std::uint64_t next() {
        state += increment;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * firstMultiplier;
        z = (z ^ (z >> 27)) * secondMultiplier;
        return z ^ (z >> 31);
    }

    friend bool operator==(const SplitMix64&, const SplitMix64&) = default;
};

} // namespace kestrune
