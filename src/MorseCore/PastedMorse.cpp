/*
 * Splits the text into user-perceived characters, gives each a role and feeds the roles to a
 * reader that collects elements into letters and letters into words. Spaces are counted and judged
 * when the next element arrives, while a separator closes the letter and word at once. MorseTable
 * names each finished letter, and a code it does not know is kept without a glyph.
 */
#include "MorseCore/PastedMorse.h"

#include "MorseCore/Graphemes.h"
#include "MorseCore/MorseTable.h"

#include <algorithm>

namespace kestrune {

namespace {

enum class Role { dit, dah, separator, space, ignored };

// An element is exactly one of its characters: a dot carrying a combining mark is another
// character and is skipped. A carriage return with line feed is one character, a line break.
Role role(QStringView cluster) {
    if (cluster.size() == 1) {
        switch (cluster[0].unicode()) {
        case u'.':
        case 0x00B7:
        case 0x2022:
            return Role::dit;
        case u'-':
        case u'_':
        case 0x2013:
            return Role::dah;
        case u'/':
        case u'|':
            return Role::separator;
        default:
            break;
        }
    }
    // A carriage return with line feed has two code units and so skips the switch above; its first
    // code point marks it as a line break. This test precedes the one for whitespace so that a
    // line break ends the word instead of counting as one space.
    if (isLineBreak(firstCodePoint(cluster))) {
        return Role::separator;
    }
    if (isWhitespace(cluster)) {
        return Role::space;
    }
    return Role::ignored;
}

class Reader {
public:
    void element(MorseSymbol symbol) {
        // The gap before an element decides what it closes: in ".- -   ." the single space ends
        // the letter A, and the three spaces end T and its word.
        if (m_spaces >= PastedMorse::wordGapSpaces) {
            endLetter();
            endWord();
        } else if (m_spaces > 0) {
            endLetter();
        }
        m_code.push_back(symbol);
        m_spaces = 0;
    }

    void separator() {
        endLetter();
        endWord();
        m_spaces = 0;
    }

    // Counting stops at the word gap, so no run of spaces can overflow it.
    void space() { m_spaces = std::min(m_spaces + 1, PastedMorse::wordGapSpaces); }

    std::optional<std::vector<PastedMorse::Word>> finish() {
        // Closes the last letter and word, which have no element or separator after them.
        separator();
        if (m_words.empty()) {
            return std::nullopt;
        }
        return std::move(m_words);
    }

private:
    void endLetter() {
        // Repeated or leading separators arrive here with nothing collected and add no empty
        // letter.
        if (m_code.empty()) {
            return;
        }
        // The lookup must come before the code is moved into the letter.
        std::optional<MorseGlyph> glyph = MorseTable::glyph(m_code);
        m_word.push_back({std::move(m_code), std::move(glyph)});
        // Clearing gives the moved-from vector a known empty state before it is used again.
        m_code.clear();
    }

    void endWord() {
        if (m_word.empty()) {
            return;
        }
        m_words.push_back(std::move(m_word));
        m_word.clear();
    }

    MorseCode m_code;
    PastedMorse::Word m_word;
    std::vector<PastedMorse::Word> m_words;
    int m_spaces = 0;
};

} // namespace

std::optional<std::vector<PastedMorse::Word>> PastedMorse::parse(QStringView text) {
    Reader reader;
    const std::vector<qsizetype> bounds = graphemeBoundaries(text);
    // Neighbouring boundaries enclose one character; with fewer than two boundaries the loop does
    // not run.
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        switch (role(text.sliced(bounds[i], bounds[i + 1] - bounds[i]))) {
        case Role::dit:
            reader.element(MorseSymbol::dit);
            break;
        case Role::dah:
            reader.element(MorseSymbol::dah);
            break;
        case Role::separator:
            reader.separator();
            break;
        case Role::space:
            reader.space();
            break;
        case Role::ignored:
            // A skipped character ends nothing and leaves the space count alone: ".x." reads as
            // the single letter "..".
            break;
        }
    }
    return reader.finish();
}

} // namespace kestrune
