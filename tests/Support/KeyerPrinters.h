/*
 * Prints the iambic keyer's key transitions and phases, and the marks and glyphs of the paper
 * tape. Times are written as the stream formats them, so close values can look equal in a message.
 */
#pragma once

#include "MorseCore/IambicKeyer.h"
#include "MorseCore/TapeLog.h"

#include <ostream>

// Readable failure messages for the keyer's and the paper tape's values.

namespace kestrune {

inline void PrintTo(const IambicKeyer::KeyTransition& transition, std::ostream* os) {
    *os << (transition.isDown ? "down " : "up ") << transition.at;
}

// Idle shows no end time; the other two phases do, and an element also names its symbol.
inline void PrintTo(const IambicKeyer::Phase& phase, std::ostream* os) {
    switch (phase.kind) {
    case IambicKeyer::Phase::Kind::idle:
        *os << "idle";
        break;
    case IambicKeyer::Phase::Kind::element:
        *os << "element(" << rawValue(phase.symbol) << " until " << phase.end << ')';
        break;
    case IambicKeyer::Phase::Kind::space:
        *os << "space(until " << phase.end << ')';
        break;
    }
}

// A mark without an end is still open: one started at 2 prints as mark(2...open).
inline void PrintTo(const TapeMark& mark, std::ostream* os) {
    *os << "mark(" << mark.start << "...";
    if (mark.end) {
        *os << *mark.end;
    } else {
        *os << "open";
    }
    *os << ')';
}

inline void PrintTo(const TapeGlyph& glyph, std::ostream* os) {
    *os << "glyph(" << glyph.text.toStdString() << " at " << glyph.at << ')';
}

} // namespace kestrune
