/*
 * Prints timings, whole settings and settings read errors for failed expectations.
 */
#pragma once

#include "MorseCore/AppSettings.h"

#include <ostream>

// Readable failure messages for the settings record.

namespace kestrune {

// 20 with an effective 10 prints "20 wpm (effective 10)"; without one, just "20 wpm".
inline void PrintTo(const MorseTiming& timing, std::ostream* os) {
    *os << timing.wpm << " wpm";
    if (timing.effectiveWPM) {
        *os << " (effective " << *timing.effectiveWPM << ")";
    }
}

inline void PrintTo(const AppSettings& settings, std::ostream* os) {
    // Serialising can fail; the angle brackets then set the error apart from JSON.
    const auto json = settings.toJson();
    *os << (json ? json->dump() : "<" + json.error() + ">");
}

inline void PrintTo(const AppSettings::ReadError& error, std::ostream* os) {
    *os << error.description();
}

} // namespace kestrune
