/*
 * Builds the text by writing each separator in front of the code that needs it, so a pending break
 * leaves no trace until another code arrives.
 */
#include "MorseCore/MorseWords.h"

#include "MorseCore/TextMorse.h"

namespace kestrune {

void MorseWords::add(const MorseCode& code) {
    if (m_anyCode) {
        m_text += m_wordBreak ? QStringLiteral(" / ") : QStringLiteral(" ");
    }
    m_anyCode = true;
    m_wordBreak = false;
    for (const MorseSymbol symbol : code) {
        m_text += QLatin1Char(rawValue(symbol));
    }
}

QString MorseWords::ofText(const QString& text) {
    MorseWords morse;
    for (const TextMorse::Word& word : TextMorse::words(text)) {
        // Harmless before the first word, since add() writes no separator until a code exists.
        morse.breakWord();
        for (const TextMorse::Piece& piece : word) {
            if (piece.kind == TextMorse::Piece::Kind::code) {
                morse.add(piece.code);
            }
        }
    }
    return morse.text();
}

} // namespace kestrune
