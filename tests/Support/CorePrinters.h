/*
 * Gives gtest a PrintTo overload for each of several core values, so that a failed comparison
 * shows text. gtest finds an overload by argument-dependent lookup, which is why those for the
 * core's types stand in kestrune and the one for QString in the global namespace. The larger
 * printers build on the smaller: a token or an event writes its name and passes its glyph or code
 * on.
 */
#pragma once

#include "MorseCore/Encoder.h"
#include "MorseCore/MorseGlyph.h"
#include "MorseCore/StraightKeyDecoder.h"
#include "MorseCore/TextRange.h"

#include <QString>

#include <ostream>

// Readable failure messages for the core's values.

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace kestrune {

inline void PrintTo(MorseSymbol symbol, std::ostream* os) {
    *os << rawValue(symbol);
}

inline void PrintTo(const MorseCode& code, std::ostream* os) {
    *os << '\'' << codeText(code).toStdString() << '\'';
}

inline void PrintTo(const MorseGlyph& glyph, std::ostream* os) {
    if (const auto prosign = glyph.prosignValue()) {
        *os << "prosign(" << rawValue(*prosign).toStdString() << ')';
    } else {
        *os << "character(" << glyph.characterText().toStdString() << ')';
    }
}

inline void PrintTo(const TextRange& range, std::ostream* os) {
    *os << '[' << range.start << ", " << range.end << ')';
}

inline void PrintTo(const TimedMark& mark, std::ostream* os) {
    *os << "mark(" << mark.start << " + " << mark.duration << ')';
}

// The kind decides which fields are read. The glyph is dereferenced without a check, so a token of
// kind glyph must hold one.
inline void PrintTo(const Encoder::Token& token, std::ostream* os) {
    switch (token.kind) {
    case Encoder::Token::Kind::glyph:
        *os << "glyph(";
        PrintTo(*token.glyph, os);
        *os << ", ";
        PrintTo(token.code, os);
        *os << ')';
        break;
    case Encoder::Token::Kind::unknown:
        *os << "unknown(" << token.character.toStdString() << ')';
        break;
    case Encoder::Token::Kind::space:
        *os << "space";
        break;
    }
}

inline void PrintTo(DecoderEvent::Kind kind, std::ostream* os) {
    // Indexed by the enumerator's value: the names must keep the order of DecoderEvent::Kind,
    // counted from 0.
    constexpr const char* names[] = {"symbol", "glyph", "unknown", "wordGap"};
    *os << names[static_cast<int>(kind)];
}

// An event for the character E from 1.5 to 2 prints as glyph(character(E), 1.5...2).
inline void PrintTo(const DecoderEvent& event, std::ostream* os) {
    PrintTo(event.kind, os);
    switch (event.kind) {
    case DecoderEvent::Kind::symbol:
        *os << '(' << rawValue(event.symbol) << ')';
        break;
    case DecoderEvent::Kind::glyph:
        *os << '(';
        PrintTo(*event.glyph, os);
        *os << ", " << event.start << "..." << event.end << ')';
        break;
    case DecoderEvent::Kind::unknown:
        *os << '(';
        PrintTo(event.code, os);
        *os << ')';
        break;
    // The name written before the switch is all a word gap shows.
    case DecoderEvent::Kind::wordGap:
        break;
    }
}

} // namespace kestrune
