/*
 * Formats doubles with std::to_chars, which ignores the locale. Infinities and NaN are turned into
 * words before any arithmetic or formatting.
 */
#include "MorseCore/Numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace kestrune::Numbers {

namespace {

std::string nonFinite(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    return value > 0 ? "inf" : "-inf";
}

} // namespace

std::string shortest(double value) {
    if (!std::isfinite(value)) {
        return nonFinite(value);
    }
    // The longest shortest form of a double takes 24 characters, as in "-2.2250738585072014e-308".
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return {buffer.data(), result.ptr};
}

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value)) {
        return nonFinite(value);
    }
    decimals = std::clamp(decimals, 0, 17);
    // Round half away from zero on the scaled value; to_chars alone would round half to even.
    const double scale = std::pow(10.0, decimals);
    double scaled = std::round(value * scale);
    if (!std::isfinite(scaled)) {
        scaled = value * scale;
    }
    const double rounded = scaled / scale;
    // The largest double has 309 digits before the point; with a sign, the point and 17 decimals
    // that makes 328 characters.
    std::array<char, 400> buffer{};
    // Comparing with zero drops the sign of a negative zero: -0.4 with 0 decimals gives "0", not
    // "-0".
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), rounded == 0 ? 0.0 : rounded,
                      std::chars_format::fixed, decimals);
    return {buffer.data(), result.ptr};
}

std::string whole(double value) {
    return fixed(value, 0);
}

} // namespace kestrune::Numbers
