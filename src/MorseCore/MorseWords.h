#pragma once

#include "MorseCore/MorseGlyph.h"

#include <QString>

namespace kestrune {

// Words of codes written as dots and dashes: a blank between the codes of a word, " / " between
// words ("-.-. --.- / -.."). Each source feeds its own words in order. A word without a code
// writes nothing, so breaks never double and nothing leads or trails; an empty code writes
// nothing between its blanks. A plain value; one thread at a time.
class MorseWords {
public:
    // The next code begins a new word.
    void breakWord() { m_wordBreak = true; }
    void add(const MorseCode& code);

    const QString& text() const { return m_text; }

    // The codes of a typed text's words; characters without a code are left out.
    static QString ofText(const QString& text);

private:
    QString m_text;
    bool m_anyCode = false;
    bool m_wordBreak = false;
};

} // namespace kestrune
