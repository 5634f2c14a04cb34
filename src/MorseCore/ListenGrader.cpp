/*
 * Grades a listening answer by aligning the typed characters with the glyphs sent, at the least
 * number of edits, and marking which glyphs were heard right. The table of edit costs is filled
 * forwards and then walked back from its end to recover one best alignment. Besides the usual
 * edits, a glyph may be typed as the two letters of its course label at no cost.
 */
#include "MorseCore/ListenGrader.h"

#include "MorseCore/Course.h"
#include "MorseCore/Encoder.h"
#include "MorseCore/Graphemes.h"

#include <algorithm>
#include <cstddef>

namespace kestrune {

// Gives one result per sent glyph, in order. Extra typed characters produce no entry of their own,
// and nothing sent gives an empty result.
std::vector<CharacterResult> ListenGrader::grade(QStringView sent, QStringView typed) {
    std::vector<MorseGlyph> s;
    for (const Encoder::Token& token : Encoder::tokens(sent)) {
        if (token.kind == Encoder::Token::Kind::glyph) {
            s.push_back(*token.glyph);
        }
    }
    if (s.empty()) {
        return {};
    }
    // A typed character without a code stays as an entry that matches nothing.
    std::vector<std::optional<MorseGlyph>> t;
    for (const Encoder::Token& token : Encoder::tokens(plainQuotes(typed))) {
        if (token.kind != Encoder::Token::Kind::space) {
            t.push_back(token.glyph);
        }
    }
    // Looked up once per sent glyph, as the table and the walk back ask for them again and again.
    std::vector<std::optional<std::vector<MorseGlyph>>> labels;
    labels.reserve(s.size());
    for (const MorseGlyph& glyph : s) {
        labels.push_back(labelLetters(glyph));
    }

    const std::size_t n = s.size();
    const std::size_t m = t.size();
    const auto same = [&](std::size_t typedIndex, const MorseGlyph& glyph) {
        return t[typedIndex].has_value() && *t[typedIndex] == glyph;
    };
    // S[i - 1] typed as the two letters T[j - 2], T[j - 1] of its label.
    const auto label = [&](std::size_t i, std::size_t j) {
        const auto& letters = labels[i - 1];
        // Only labels of exactly two letters count here; a longer one is not matched by its
        // letters.
        return j >= 2 && letters && letters->size() == 2 && same(j - 2, (*letters)[0]) &&
               same(j - 1, (*letters)[1]);
    };

    const std::size_t width = m + 1;
    // at(i, j) is the least cost of aligning the first i sent glyphs with the first j typed
    // characters. The first column leaves out all i, and the first row has j extras.
    std::vector<std::size_t> d((n + 1) * width);
    const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * width + j]; };
    for (std::size_t i = 0; i <= n; ++i) {
        at(i, 0) = i;
    }
    for (std::size_t j = 0; j <= m; ++j) {
        at(0, j) = j;
    }
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = same(j - 1, s[i - 1]) ? 0 : 1;
            at(i, j) = std::min({at(i, j - 1) + 1, at(i - 1, j) + 1, at(i - 1, j - 1) + cost});
            if (label(i, j)) {
                // One glyph takes up two typed characters for free, where a wrong character plus
                // an extra one would cost 2.
                at(i, j) = std::min(at(i, j), at(i - 1, j - 2));
            }
        }
    }

    std::vector<bool> right(n, false);
    std::size_t i = n;
    std::size_t j = m;
    // Each branch undoes a step that explains the cost in the current cell, trying right answers
    // first. For "ABC" answered "AC", C matches, B is left out and A matches. Typed characters
    // remaining once i is 0 are extras and need no mark.
    while (i > 0) {
        if (j >= 1 && same(j - 1, s[i - 1]) && at(i, j) == at(i - 1, j - 1)) {
            right[i - 1] = true;
            --i;
            --j;
        } else if (label(i, j) && at(i, j) == at(i - 1, j - 2)) {
            right[i - 1] = true;
            --i;
            j -= 2;
        } else if (j >= 1 && at(i, j) == at(i - 1, j - 1) + 1) {
            --i; // typed wrongly
            --j;
        } else if (j == 0 || at(i, j) == at(i - 1, j) + 1) {
            --i; // left out
        } else {
            // Here j is at least 1, because the branch before takes j == 0, so the index cannot
            // wrap around.
            --j; // an extra character
        }
    }

    std::vector<CharacterResult> result;
    result.reserve(n);
    for (std::size_t index = 0; index < n; ++index) {
        result.push_back({s[index], right[index]});
    }
    return result;
}

std::optional<std::vector<MorseGlyph>> ListenGrader::labelLetters(const MorseGlyph& glyph) {
    const QString label = Course::label(glyph);
    const std::vector<qsizetype> bounds = graphemeBoundaries(label);
    if (bounds.size() < 3) {
        return std::nullopt; // fewer than two characters
    }
    std::vector<MorseGlyph> letters;
    letters.reserve(bounds.size() - 1);
    // Neighbouring boundaries enclose one character each.
    for (std::size_t index = 0; index + 1 < bounds.size(); ++index) {
        letters.push_back(
            MorseGlyph::character(label.mid(bounds[index], bounds[index + 1] - bounds[index])));
    }
    return letters;
}

QString ListenGrader::plainQuotes(QStringView text) {
    QString result = text.toString();
    // Curly quotes become the straight ones, one unit for one, so an answer typed with them can
    // still match.
    for (QChar& unit : result) {
        switch (unit.unicode()) {
        case 0x2018:
        case 0x2019:
            unit = u'\'';
            break;
        case 0x201C:
        case 0x201D:
            unit = u'"';
            break;
        default:
            break;
        }
    }
    return result;
}

} // namespace kestrune
