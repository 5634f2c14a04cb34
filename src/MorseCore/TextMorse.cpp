#include "MorseCore/TextMorse.h"

#include "MorseCore/Encoder.h"

#include <QSet>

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
    QChar* units = result.data();
    for (qsizetype i = first; i < result.size(); ++i) {
        units[i] = QChar(substitute(units[i].unicode()));
    }
    return result;
}

std::vector<TextMorse::Word> TextMorse::words(const QString& text) {
    std::vector<Word> result;
    Word current;
    for (Encoder::Token& token : Encoder::tokens(plain(text))) {
        switch (token.kind) {
        case Encoder::Token::Kind::glyph:
            current.push_back(Piece::makeCode(std::move(token.code)));
            break;
        case Encoder::Token::Kind::unknown:
            current.push_back(Piece::makeUncoded(std::move(token.character)));
            break;
        case Encoder::Token::Kind::space:
            if (!current.empty()) {
                result.push_back(std::move(current));
                current.clear();
            }
            break;
        }
    }
    if (!current.empty()) {
        result.push_back(std::move(current));
    }
    return result;
}

std::vector<QString> TextMorse::uncoded(const std::vector<Word>& words) {
    std::vector<QString> result;
    QSet<QString> seen;
    for (const Word& word : words) {
        for (const Piece& piece : word) {
            if (piece.kind == Piece::Kind::uncoded && !seen.contains(piece.character)) {
                seen.insert(piece.character);
                result.push_back(piece.character);
            }
        }
    }
    return result;
}

bool TextMorse::hasCode(const std::vector<Word>& words) {
    for (const Word& word : words) {
        for (const Piece& piece : word) {
            if (piece.kind == Piece::Kind::code) {
                return true;
            }
        }
    }
    return false;
}

QString TextMorse::string(const std::vector<Word>& words, QStringView dit, QStringView dah) {
    QString result;
    bool firstWord = true;
    for (const Word& word : words) {
        if (!firstWord) {
            result += u" / ";
        }
        firstWord = false;
        bool firstPiece = true;
        for (const Piece& piece : word) {
            if (!firstPiece) {
                result += u' ';
            }
            firstPiece = false;
            if (piece.kind == Piece::Kind::uncoded) {
                result += u'?';
                continue;
            }
            for (const MorseSymbol symbol : piece.code) {
                result += symbol == MorseSymbol::dit ? dit : dah;
            }
        }
    }
    return result;
}

} // namespace kestrune
