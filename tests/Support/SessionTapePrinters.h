/*
 * Prints tapes and their parts, scores and decode errors in short forms for test failures; a whole
 * tape is shown as its JSON.
 */
#pragma once

#include "MorseCore/JsonReader.h"
#include "MorseCore/SessionTape.h"
#include "MorseCore/TranscriptAccuracy.h"

#include <ostream>

// Readable failure messages for tapes, scores and read errors.

namespace kestrune {

inline void PrintTo(const DecodeError& error, std::ostream* os) {
    *os << "DecodeError(" << error.description() << ')';
}

// A hand mark with start 3 and duration 2 prints "hand(3 + 2)".
inline void PrintTo(const SessionTape::Mark& mark, std::ostream* os) {
    *os << (mark.machine ? "machine" : "hand") << '(' << mark.start << " + " << mark.duration
        << ')';
}

// Text E with first 4 and count 1 prints "E"[4 +1], or "E"[4 +1 uncertain] when the flag is set.
inline void PrintTo(const SessionTape::Letter& letter, std::ostream* os) {
    *os << '"' << letter.text.toStdString() << "\"[" << letter.first << " +" << letter.count
        << (letter.uncertain ? " uncertain" : "") << ']';
}

inline void PrintTo(const SessionTape& tape, std::ostream* os) {
    *os << "SessionTape(" << tape.toJson().dump() << ')';
}

inline void PrintTo(const TranscriptAccuracy::Score& score, std::ostream* os) {
    *os << "Score(errors " << score.errors << ", length " << score.length << ')';
}

} // namespace kestrune
