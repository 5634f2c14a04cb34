/*
 * Turns typed text into words of Morse pieces. eachPiece normalises the text with plain, has the
 * encoder split it into tokens and passes on each piece with a flag for whether it starts a word;
 * words gathers those calls into lists.
 */
#include "MorseCore/TextMorse.h"

#include "MorseCore/Encoder.h"

namespace kestrune {

namespace {

// Every source is a single UTF-16 unit outside the surrogate range, so a unit-wise scan is a
// scan of the scalars.
char16_t substitute(char16_t unit) {
    switch (unit) {
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x201B:
        return u'\'';
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x201F:
        return u'"';
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212:
        return u'-';
    default:
        return unit;
    }
}

} // namespace

QString TextMorse::plain(const QString& text) {
    qsizetype first = 0;
    while (first < text.size() && substitute(text[first].unicode()) == text[first].unicode()) {
        ++first;
    }
    if (first == text.size()) {
        return text;
    }
    QString result = text;
    // The non-const data() detaches the copy, so the caller's string stays as it was. Replacement
    // is unit for unit, so the length does not change.
    QChar* units = result.data();
    for (qsizetype i = first; i < result.size(); ++i) {
        units[i] = QChar(substitute(units[i].unicode()));
    }
    return result;
}

std::vector<TextMorse::Word> TextMorse::words(const QString& text) {
    std::vector<Word> result;
    eachPiece(text, [&result](Piece&& piece, bool startsWord) {
        // The first piece always comes with the flag set, so back() never meets an empty list.
        if (startsWord) {
            result.emplace_back();
        }
        result.back().push_back(std::move(piece));
    });
    return result;
}

void TextMorse::eachPiece(const QString& text,
                          const std::function<void(Piece&&, bool startsWord)>& onPiece) {
    bool startsWord = true;
    Encoder::eachToken(plain(text), [&](Encoder::Token&& token, TextRange) {
        switch (token.kind) {
        case Encoder::Token::Kind::glyph:
            onPiece(Piece::makeCode(std::move(token.code)), startsWord);
            startsWord = false;
            break;
        case Encoder::Token::Kind::unknown:
            onPiece(Piece::makeUncoded(std::move(token.character)), startsWord);
            startsWord = false;
            break;
        case Encoder::Token::Kind::space:
            // Only the flag is set here, so leading, trailing or repeated spaces make no empty
            // words.
            startsWord = true;
            break;
        }
    });
}

} // namespace kestrune
