#pragma once

#include "MorseCore/LessonSession.h"
#include "Support/GradingPrinters.h"

#include <ostream>

// Readable failure messages for the practice sessions' small values.

namespace kestrune {

inline void PrintTo(const LessonSession::Tally& tally, std::ostream* os) {
    *os << tally.correct << " of " << tally.total;
}

inline void PrintTo(const LessonSession::Position& position, std::ostream* os) {
    *os << '(' << position.done << ", " << position.total << ')';
}

} // namespace kestrune
