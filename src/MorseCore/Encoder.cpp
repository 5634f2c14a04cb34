/*
 * Turns text into Morse tokens, and words of codes into a timeline of marks. forEachToken is the
 * one scanner: it walks the grapheme clusters and hands each token with its UTF-16 range to a
 * callback, and tokens, eachToken, glyphRanges and words differ just in what they do with it. Both
 * timeline overloads end in layout, which places marks and glyphs in seconds. The state kept
 * between calls is two static tables, filled on first use and read afterwards.
 */
#include "MorseCore/Encoder.h"

#include "MorseCore/Graphemes.h"
#include "MorseCore/MorseTable.h"

#include <array>

namespace kestrune {

namespace {

struct Bracketed {
    QStringView word;
    MorseGlyph glyph;
};

// Words are stored in upper case, because bracketed compares upper-cased text with them. Each
// glyph listed here must have a code in MorseTable: forEachToken dereferences the lookup without a
// check.
const std::array<Bracketed, 4>& bracketedWords() {
    static const std::array<Bracketed, 4> words{{
        {u"SK", MorseGlyph::prosign(Prosign::sk)},
        {u"AR", MorseGlyph::character(QStringLiteral("+"))},
        {u"BT", MorseGlyph::character(QStringLiteral("="))},
        {u"HH", MorseGlyph::prosign(Prosign::error)},
    }};
    return words;
}

// Case mapping never shortens text, so a word that upper-cases to two letters is at most two
// code points, four UTF-16 units: no longer search for the closing ">" can find a match.
constexpr qsizetype maxBracketedUnits = 4;

// Takes the text without its brackets, in either case. No match lets the scanner treat "<" as an
// ordinary character.
std::optional<MorseGlyph> bracketed(QStringView between) {
    const QString upper = between.toString().toUpper();
    for (const auto& entry : bracketedWords()) {
        if (upper == entry.word) {
            return entry.glyph;
        }
    }
    return std::nullopt;
}

std::optional<Encoder::Token> glyphToken(QString upper) {
    if (auto code = MorseTable::code(upper)) {
        return Encoder::Token::makeGlyph(MorseGlyph::character(std::move(upper)), std::move(*code));
    }
    return std::nullopt;
}

// The glyph token of each ASCII character that has a code, made once: the tokens of a long text
// share their strings instead of making one each.
const std::array<std::optional<Encoder::Token>, 128>& asciiTokens() {
    static const auto tokens = [] {
        std::array<std::optional<Encoder::Token>, 128> all;
        for (char16_t unit = 0; unit < all.size(); ++unit) {
            // Lower-case letters get the upper-case glyph: 'a' is 97, and 97 - 32 = 65 is 'A'.
            all[unit] =
                glyphToken(QChar(unit >= u'a' && unit <= u'z' ? unit - (u'a' - u'A') : unit));
        }
        return all;
    }();
    return tokens;
}

Encoder::Token characterToken(QStringView cluster) {
    const char16_t unit = cluster.front().unicode();
    std::optional<Encoder::Token> glyph;
    if (cluster.size() == 1 && unit < 128) {
        glyph = asciiTokens()[unit];
    } else {
        // The whole cluster is looked up, so a letter with a combining accent is not reduced to
        // its base letter here.
        glyph = glyphToken(cluster.toString().toUpper());
    }
    // An unknown character keeps its original spelling, not the upper-cased one.
    return glyph ? *std::move(glyph) : Encoder::Token::makeUnknown(cluster.toString());
}

// Calls onToken(token, range) for every token of the text, in text order.
template <typename Emit>
void forEachToken(QStringView text, Emit&& onToken) {
    const std::vector<qsizetype> bounds = graphemeBoundaries(text);
    // The bounds hold at least the 0, so empty text gives a count of 0 and the unsigned
    // subtraction cannot wrap.
    const std::size_t count = bounds.size() - 1;
    auto cluster = [&](std::size_t i) { return text.sliced(bounds[i], bounds[i + 1] - bounds[i]); };

    for (std::size_t i = 0; i < count;) {
        const QStringView current = cluster(i);
        if (isWhitespace(current)) {
            onToken(Encoder::Token::makeSpace(), TextRange{bounds[i], bounds[i + 1]});
            ++i;
            continue;
        }
        if (current == u"<") {
            // 0 means no closing bracket was found; a real one sits at i + 1 or later.
            std::size_t close = 0;
            for (std::size_t j = i + 1; j < count; ++j) {
                // Measures the units between the brackets. In "<SK>" the ">" starts at 3 and the
                // word at 1, so 2 units pass the limit. The limit also keeps a text full of "<"
                // from being scanned to its end for each one.
                if (bounds[j] - bounds[i + 1] > maxBracketedUnits) {
                    break;
                }
                if (cluster(j) == u">") {
                    close = j;
                    break;
                }
            }
            // For "<>" close equals i + 1: nothing lies between, so both brackets are read as
            // single characters.
            if (close > i + 1) {
                const QStringView between =
                    text.sliced(bounds[i + 1], bounds[close] - bounds[i + 1]);
                if (auto glyph = bracketed(between)) {
                    // The code is fetched before the glyph is moved into the token.
                    auto code = MorseTable::code(*glyph);
                    onToken(Encoder::Token::makeGlyph(std::move(*glyph), std::move(*code)),
                            TextRange{bounds[i], bounds[close + 1]});
                    // Resumes after the ">", so the letters inside are not sent a second time.
                    i = close + 1;
                    continue;
                }
            }
        }
        onToken(characterToken(current), TextRange{bounds[i], bounds[i + 1]});
        ++i;
    }
}

} // namespace

std::vector<Encoder::Token> Encoder::tokens(QStringView text) {
    std::vector<Token> result;
    // A token takes one character at least: a long text grows the list no more than once.
    result.reserve(static_cast<std::size_t>(text.size()));
    forEachToken(text, [&](Token&& token, TextRange) { result.push_back(std::move(token)); });
    return result;
}

void Encoder::eachToken(QStringView text, const std::function<void(Token&&, TextRange)>& onToken) {
    forEachToken(text, onToken);
}

std::vector<TextRange> Encoder::glyphRanges(QStringView text) {
    std::vector<TextRange> result;
    forEachToken(text, [&](Token&& token, TextRange range) {
        if (token.kind == Token::Kind::glyph) {
            result.push_back(range);
        }
    });
    return result;
}

// An unknown character does not end a word: the letters on both sides of it stay together.
std::vector<Encoder::Word> Encoder::words(QStringView text) {
    std::vector<Word> result;
    Word current;
    forEachToken(text, [&](Token&& token, TextRange) {
        switch (token.kind) {
        case Token::Kind::glyph:
            current.push_back({std::move(token.glyph), std::move(token.code)});
            break;
        case Token::Kind::unknown:
            break;
        case Token::Kind::space:
            if (!current.empty()) {
                result.push_back(std::move(current));
                // A moved-from vector has no guaranteed content; clearing makes it empty for the
                // next word.
                current.clear();
            }
            break;
        }
    });
    // The last word has no space after it to close it when the text ends in a letter.
    if (!current.empty()) {
        result.push_back(std::move(current));
    }
    return result;
}

MorseTimeline Encoder::timeline(QStringView text, const MorseTiming& timing) {
    if (!timing.hasUsableSpeed()) {
        return {};
    }
    return layout(words(text), timing);
}

MorseTimeline Encoder::timeline(const std::vector<std::vector<MorseCode>>& codes,
                                const MorseTiming& timing) {
    std::vector<Word> words;
    words.reserve(codes.size());
    for (const auto& wordCodes : codes) {
        // An empty word would still cost a word gap in layout.
        if (wordCodes.empty()) {
            continue;
        }
        Word word;
        word.reserve(wordCodes.size());
        for (const MorseCode& code : wordCodes) {
            word.push_back({MorseTable::glyph(code), code});
        }
        words.push_back(std::move(word));
    }
    return layout(words, timing);
}

// Marks and the gaps inside a letter use the unit u; gaps between letters and words use the
// Farnsworth unit f. With both at 1 s, a dit letter runs from 0 to 1, a dah letter after it from 1
// + 3 = 4 to 7, and the next word starts at 7 + 7 = 14.
MorseTimeline Encoder::layout(const std::vector<Word>& words, const MorseTiming& timing) {
    MorseTimeline timeline;
    if (!timing.hasUsableSpeed() || words.empty()) {
        return timeline;
    }
    const double u = timing.unit();
    const double f = timing.farnsworthUnit();

    std::size_t markCount = 0;
    std::size_t letterCount = 0;
    for (const Word& word : words) {
        letterCount += word.size();
        for (const Letter& letter : word) {
            markCount += letter.code.size();
        }
    }
    timeline.marks.reserve(markCount);
    timeline.glyphs.reserve(letterCount);

    double cursor = 0;
    double end = 0;
    bool firstWord = true;
    for (const Word& word : words) {
        if (!firstWord) {
            cursor += 7 * f;
        }
        firstWord = false;
        const double wordStart = cursor;
        bool firstLetter = true;
        for (const Letter& letter : word) {
            // The first letter takes no letter gap, as the word gap is already in the cursor.
            const double start = firstLetter ? wordStart : cursor + 3 * f;
            double letterEnd = start;
            if (letter.code.empty()) {
                // A letter without a code takes no time itself, yet its glyph is recorded and the
                // gap before it counts.
                cursor = start;
            } else {
                double markStart = start;
                for (const MorseSymbol symbol : letter.code) {
                    const double duration = symbol == MorseSymbol::dit ? u : 3 * u;
                    timeline.marks.push_back({markStart, duration});
                    letterEnd = markStart + duration;
                    markStart = letterEnd + u;
                }
                // Uses the end of the last mark, not markStart, which already includes one more u;
                // otherwise each letter and word gap would be one unit too long.
                cursor = letterEnd;
            }
            timeline.glyphs.push_back({letter.glyph, start, letterEnd, firstLetter});
            end = letterEnd;
            firstLetter = false;
        }
    }
    // The duration stops at the end of the last letter, with no gap after it.
    timeline.duration = end;
    return timeline;
}

} // namespace kestrune
