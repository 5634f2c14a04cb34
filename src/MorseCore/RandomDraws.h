#pragma once

#include <cstdint>
#include <vector>

namespace kestrune {

// Uniform draws from any generator with `std::uint64_t next()` (SplitMix64 and its wrappers).
// They use only next(), never the standard library's distributions, so a seeded generator
// repeats the same draws on every machine and library.

// A uniform number in [0, bound): the upper 64 bits of next() * bound, drawn again while the
// lower 64 bits fall below 2^64 mod bound (Lemire's method, without bias). A bound of 0 draws
// nothing and gives 0.
template <typename Generator>
std::uint64_t randomBelow(Generator& generator, std::uint64_t bound) {
    __extension__ using Wide = unsigned __int128;
    if (bound == 0) {
        return 0;
    }
    const std::uint64_t threshold = (0 - bound) % bound;
    Wide product = Wide(generator.next()) * bound;
    while (static_cast<std::uint64_t>(product) < threshold) {
        product = Wide(generator.next()) * bound;
    }
    return static_cast<std::uint64_t>(product >> 64);
}

// A uniform whole number in lowest...highest (both included; lowest <= highest).
template <typename Generator>
std::int64_t randomIn(Generator& generator, std::int64_t lowest, std::int64_t highest) {
    const std::uint64_t span =
        static_cast<std::uint64_t>(highest) - static_cast<std::uint64_t>(lowest);
    const std::uint64_t offset =
        span == UINT64_MAX ? generator.next() : randomBelow(generator, span + 1);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(lowest) + offset);
}

// A uniform element of a non-empty list.
template <typename Generator, typename Value>
const Value& randomElement(Generator& generator, const std::vector<Value>& values) {
    return values[randomBelow(generator, values.size())];
}

} // namespace kestrune
