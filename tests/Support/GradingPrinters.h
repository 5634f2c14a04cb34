/*
 * Prints what the graders and learn items produce, from single elements up to whole judgements.
 * The outer printers loop over their parts and call the inner ones: a letter grade prints its
 * elements, a judgement its attempts. Values that may be absent go through a shared helper, so a
 * missing number reads as "none" and not as a zero.
 */
#pragma once

#include "MorseCore/LearnItem.h"
#include "MorseCore/ListenGrader.h"
#include "MorseCore/SendGrader.h"
#include "Support/LearnPrinters.h"

#include <ostream>

// Readable failure messages for grades, learn items and recorded attempts.

namespace kestrune {

namespace grading_printers {

// Writes the value with the stream operator, not with PrintTo, so Value must be a type that
// std::ostream can take directly.
template <typename Value>
void printOptional(const std::optional<Value>& value, std::ostream* os) {
    if (value) {
        *os << *value;
    } else {
        *os << "none";
    }
}

// Each key brings its own leading space: keys E and T give "[ E T ]", and an empty list gives "[
// ]".
inline void printGlyphs(const std::vector<MorseGlyph>& glyphs, std::ostream* os) {
    *os << '[';
    for (const MorseGlyph& glyph : glyphs) {
        *os << ' ' << glyph.key().toStdString();
    }
    *os << " ]";
}

} // namespace grading_printers

// An underscore marks the side that is absent, so an element that was sent but not expected starts
// with "expected _".
inline void PrintTo(const ElementGrade& element, std::ostream* os) {
    *os << "element(expected ";
    *os << (element.expected ? rawValue(*element.expected) : '_');
    *os << ", sent " << (element.sent ? rawValue(*element.sent) : '_');
    *os << ", units " << element.units << ", gap ";
    grading_printers::printOptional(element.gapUnits, os);
    *os << (element.inBand ? ", in band)" : ", out of band)");
}

inline void PrintTo(const LetterGrade& grade, std::ostream* os) {
    *os << "grade(" << grade.target.key().toStdString() << (grade.correct ? " right" : " wrong")
        << ", timing " << grade.timing << ", wpm " << grade.wpm << ", elements";
    for (const ElementGrade& element : grade.elements) {
        *os << ' ';
        PrintTo(element, os);
    }
    *os << ')';
}

inline void PrintTo(const CharacterResult& result, std::ostream* os) {
    *os << result.glyph.key().toStdString() << (result.correct ? " right" : " wrong");
}

inline void PrintTo(const RecordedAttempt& attempt, std::ostream* os) {
    *os << "attempt(" << attempt.glyph.key().toStdString() << ' '
        << rawValue(attempt.kind).toStdString() << (attempt.correct ? " right" : " wrong")
        << ", seconds ";
    grading_printers::printOptional(attempt.seconds, os);
    *os << ", wpm ";
    grading_printers::printOptional(attempt.wpm, os);
    *os << ')';
}

// Meet is handled first and returns, since it alone shows a play count. The rest share one form,
// in which whatever is not Listen is printed as "send(".
inline void PrintTo(const LearnItem& item, std::ostream* os) {
    if (const auto* meet = std::get_if<LearnItem::Meet>(&item.value)) {
        *os << "meet(" << meet->glyph.key().toStdString() << ", plays " << meet->plays << ')';
        return;
    }
    *os << (std::holds_alternative<LearnItem::Listen>(item.value) ? "listen(" : "send(")
        << item.text().toStdString() << ' ';
    grading_printers::printGlyphs(item.glyphs(), os);
    *os << ')';
}

// With no attempts the line ends after "with".
inline void PrintTo(const LearnItem::Judgement& judgement, std::ostream* os) {
    *os << (judgement.correct ? "right" : "wrong") << " with";
    for (const RecordedAttempt& attempt : judgement.attempts) {
        *os << ' ';
        PrintTo(attempt, os);
    }
}

} // namespace kestrune
