#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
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

// A uniform number in [0, upper) from the top 53 bits of one draw. An upper bound that is not a
// positive finite number draws nothing and gives 0.
template <typename Generator>
double randomReal(Generator& generator, double upper) {
    if (!(std::isfinite(upper) && upper > 0)) {
        return 0;
    }
    const double fraction = static_cast<double>(generator.next() >> 11) * 0x1p-53;
    const double value = fraction * upper;
    // The product can round up to the bound itself.
    return value < upper ? value : std::nextafter(upper, 0.0);
}

// The values in a uniformly random order (Fisher and Yates, from the back).
template <typename Generator, typename Value>
void randomShuffle(Generator& generator, std::vector<Value>& values) {
    for (std::size_t index = values.size(); index > 1; --index) {
        const std::size_t other = randomBelow(generator, std::uint64_t{index});
        using std::swap;
        swap(values[index - 1], values[other]);
    }
}

// An index into the weights, each chosen with probability proportional to its weight: one number
// in [0, total) walked down the list. Callers pass positive weights. Where the total is not a
// positive finite number nothing is drawn; that case, and rounding that walks off the end, give
// the last index whose weight is positive, or 0 when there is none.
template <typename Generator>
std::size_t weightedIndex(Generator& generator, const std::vector<double>& weights) {
    double total = 0;
    for (const double weight : weights) {
        total += weight;
    }
    if (std::isfinite(total) && total > 0) {
        double r = randomReal(generator, total);
        for (std::size_t index = 0; index < weights.size(); ++index) {
            if (r < weights[index]) {
                return index;
            }
            r -= weights[index];
        }
    }
    for (std::size_t index = weights.size(); index > 0; --index) {
        if (weights[index - 1] > 0) {
            return index - 1;
        }
    }
    return 0;
}

} // namespace kestrune
