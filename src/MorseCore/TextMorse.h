#pragma once

#include "MorseCore/MorseGlyph.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <utility>
#include <vector>

namespace kestrune {

// Typed text as words of code pieces. Pure; any thread.
class TextMorse {
public:
    TextMorse() = delete;

    // A character that has a code, or one (as written) that has none.
    struct Piece {
        enum class Kind { code, uncoded };

        Kind kind = Kind::code;
        MorseCode code;    // kind code
        QString character; // kind uncoded

        static Piece makeCode(MorseCode code) { return {Kind::code, std::move(code), {}}; }
        static Piece makeUncoded(QString character) {
            return {Kind::uncoded, {}, std::move(character)};
        }

        friend bool operator==(const Piece&, const Piece&) = default;
    };
    using Word = std::vector<Piece>;

    // Curly quotation marks become ASCII quotes, hyphens, dashes and the minus sign "-". A text
    // with none of them comes back as it was (shared, not copied).
    static QString plain(const QString& text);

    // Runs of whitespace make one break; characters without a code stay in their word.
    static std::vector<Word> words(const QString& text);
    // Calls `onPiece` with each piece of words(text) in order, and whether it begins a word: the
    // pieces without the lists, for a long text.
    static void eachPiece(const QString& text,
                          const std::function<void(Piece&&, bool startsWord)>& onPiece);
};

} // namespace kestrune
