/*
 * Prints a filter transition as direction and position: down at 120 gives "down@120".
 */
#pragma once

#include "MorseAudio/ToneDecoder.h"

#include <ostream>

namespace kestrune {

inline void PrintTo(const GlitchFilter::Transition& transition, std::ostream* os) {
    *os << (transition.down ? "down@" : "up@") << transition.at;
}

} // namespace kestrune
