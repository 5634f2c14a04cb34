/*
 * Prints the learning model's values. The enumerations are written as their raw values, so a
 * message shows the same strings that rawValue gives elsewhere; a day adds its ordinal to its
 * description.
 */
#pragma once

#include "MorseCore/Course.h"
#include "MorseCore/Day.h"
#include "MorseCore/LearnVocabulary.h"
#include "Support/CorePrinters.h"

#include <ostream>

// Readable failure messages for the learning model's values.

namespace kestrune {

inline void PrintTo(const Day& day, std::ostream* os) {
    *os << day.description().toStdString() << " (" << day.ordinal << ')';
}

inline void PrintTo(LessonStep step, std::ostream* os) {
    *os << rawValue(step).toStdString();
}

inline void PrintTo(DrillContent content, std::ostream* os) {
    *os << rawValue(content).toStdString();
}

inline void PrintTo(DrillMode mode, std::ostream* os) {
    *os << rawValue(mode).toStdString();
}

inline void PrintTo(AttemptKind kind, std::ostream* os) {
    *os << rawValue(kind).toStdString();
}

// Chapter 3 with new glyph keys E and T and the word TEE prints as "chapter 3 [ E T ] TEE".
inline void PrintTo(const Chapter& chapter, std::ostream* os) {
    *os << "chapter " << chapter.number << " [";
    for (const MorseGlyph& glyph : chapter.newGlyphs) {
        *os << ' ' << glyph.key().toStdString();
    }
    *os << " ] " << chapter.words.join(u' ').toStdString();
}

} // namespace kestrune
