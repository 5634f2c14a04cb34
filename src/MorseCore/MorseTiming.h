#pragma once

#include "MorseCore/JsonReader.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace kestrune {

// A character speed and an optional slower overall (Farnsworth) speed, in words per minute.
// The record itself neither clamps nor validates; `hasUsableSpeed()` tells whether the derived
// durations mean anything, and everything that lays out or keys time checks it first.
struct MorseTiming {
    double wpm = 20;
    std::optional<double> effectiveWPM;

    MorseTiming() = default;
    explicit MorseTiming(double wpm, std::optional<double> effectiveWPM = std::nullopt)
        : wpm(wpm)
        , effectiveWPM(effectiveWPM) {}

    // A finite speed above zero. The durations of any other timing are infinite.
    bool hasUsableSpeed() const;

    // 1.2 / wpm seconds: one dit, and the gap between the elements of a letter.
    double unit() const;
    double interElement() const { return unit(); }
    // The unit of letter and word gaps: stretched when the effective speed is below the speed.
    double farnsworthUnit() const;
    double letterGap() const { return 3 * farnsworthUnit(); }
    double wordGap() const { return 7 * farnsworthUnit(); }

    // {"wpm": ..., "effectiveWPM": ...}; "effectiveWPM" only when present.
    nlohmann::json toJson() const;
    // "wpm" is required; a null or absent "effectiveWPM" is none.
    static Decoded<MorseTiming> fromJson(const JsonReader& json);

    friend bool operator==(const MorseTiming&, const MorseTiming&) = default;
};

} // namespace kestrune
