#pragma once

#include "MorseCore/MorseGlyph.h"
#include "MorseCore/MorseTimeline.h"
#include "MorseCore/MorseTiming.h"
#include "MorseCore/TextRange.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace kestrune {

// Splits text into tokens and lays words of codes out in time. Pure; any thread.
class Encoder {
public:
    Encoder() = delete;

    struct Token {
        enum class Kind { glyph, unknown, space };

        Kind kind = Kind::space;
        std::optional<MorseGlyph> glyph; // kind glyph
        MorseCode code;                  // kind glyph
        QString character;               // kind unknown: the character as written

        static Token makeGlyph(MorseGlyph glyph, MorseCode code) {
            return {Kind::glyph, std::move(glyph), std::move(code), {}};
        }
        static Token makeUnknown(QString character) {
            return {Kind::unknown, std::nullopt, {}, std::move(character)};
        }
        static Token makeSpace() { return {}; }

        friend bool operator==(const Token&, const Token&) = default;
    };

    // A letter to lay out: what its code spells (none when nothing) and the code.
    struct Letter {
        std::optional<MorseGlyph> glyph;
        MorseCode code;
    };
    using Word = std::vector<Letter>;

    static std::vector<Token> tokens(QStringView text);
    // Calls `onToken` with each token and its UTF-16 range, in text order: tokens() without the
    // list, for a long text.
    static void eachToken(QStringView text, const std::function<void(Token&&, TextRange)>& onToken);
    // The UTF-16 ranges of the tokens that are glyphs, in text order.
    static std::vector<TextRange> glyphRanges(QStringView text);

    // The words of a text, unknown characters skipped; runs of spaces make one break.
    static std::vector<Word> words(QStringView text);

    // An unusable speed (zero, negative, not finite) gives the empty timeline.
    static MorseTimeline timeline(QStringView text, const MorseTiming& timing);
    // Codes that spell nothing keep their marks with no glyph; words without letters are dropped.
    static MorseTimeline timeline(const std::vector<std::vector<MorseCode>>& codes,
                                  const MorseTiming& timing);
    static MorseTimeline layout(const std::vector<Word>& words, const MorseTiming& timing);
};

} // namespace kestrune
