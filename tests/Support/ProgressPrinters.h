/*
 * Prints learning-record values for GoogleTest, which finds each PrintTo by argument-dependent
 * lookup; the overloads therefore have to stay in the namespace of the types they print.
 */
#pragma once

#include "MorseCore/LearnProgress.h"
#include "Support/LearnPrinters.h"

#include <ostream>

// Readable failure messages for the learning record: each value as its stored JSON.

namespace kestrune {

inline void PrintTo(const Attempt& attempt, std::ostream* os) {
    *os << attempt.toJson().dump();
}

inline void PrintTo(const CharacterStats& stats, std::ostream* os) {
    *os << stats.toJson().dump();
}

inline void PrintTo(const LessonRecord& lesson, std::ostream* os) {
    *os << lesson.toJson().dump();
}

inline void PrintTo(const LearnProgress& progress, std::ostream* os) {
    *os << progress.toJson().dump();
}

inline void PrintTo(const LearnProgress::FileError& error, std::ostream* os) {
    *os << error.description().toStdString();
}

// Each glyph key gets a leading space: chapter 2 with keys A and B prints "focus on chapter 2 [ A
// B ]", and no glyphs prints "[ ]".
inline void PrintTo(const Focus& focus, std::ostream* os) {
    *os << "focus on chapter " << focus.chapter << " [";
    for (const MorseGlyph& glyph : focus.glyphs) {
        *os << ' ' << glyph.key().toStdString();
    }
    *os << " ]";
}

} // namespace kestrune
