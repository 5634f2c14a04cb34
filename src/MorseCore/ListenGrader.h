#pragma once

#include "MorseCore/MorseGlyph.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace kestrune {

// The verdict on one glyph of a played text.
struct CharacterResult {
    MorseGlyph glyph;
    bool correct = false;

    friend bool operator==(const CharacterResult&, const CharacterResult&) = default;
};

// Grades a typed answer against the text that was played. Pure; any thread.
struct ListenGrader {
    ListenGrader() = delete;

    // One result per glyph of the sent text, in order, aligned by edit distance so that one
    // missing or extra character does not shift every later verdict. Case and blanks do not
    // matter; a glyph with a two-letter label (SK, HH, AR, BT) may be typed as those letters.
    // After an exact match a substitution is preferred to a missing character.
    static std::vector<CharacterResult> grade(QStringView sent, QStringView typed);

    // The label of a glyph as character glyphs when it has at least two characters; none else.
    static std::optional<std::vector<MorseGlyph>> labelLetters(const MorseGlyph& glyph);

    // Curly single and double quotes made straight, as a keyboard may have typed them.
    static QString plainQuotes(QStringView text);
};

} // namespace kestrune
