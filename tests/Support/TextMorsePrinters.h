/*
 * Prints conversion pieces, pasted letters and transcripts, handing codes and glyphs on to their
 * own PrintTo overloads.
 */
#pragma once

#include "MorseCore/PastedMorse.h"
#include "MorseCore/TextMorse.h"
#include "MorseCore/Transcript.h"
#include "Support/CorePrinters.h"

#include <ostream>

// Readable failure messages for text conversions and the transcript.

namespace kestrune {

inline void PrintTo(const TextMorse::Piece& piece, std::ostream* os) {
    // The kind decides which member is printed, so a code piece never shows its character.
    if (piece.kind == TextMorse::Piece::Kind::code) {
        *os << "code(";
        PrintTo(piece.code, os);
        *os << ')';
    } else {
        *os << "uncoded(" << piece.character.toStdString() << ')';
    }
}

inline void PrintTo(const PastedLetter& letter, std::ostream* os) {
    PrintTo(letter.code, os);
    *os << " -> ";
    // The glyph is optional and must be tested before it is dereferenced; a code without one
    // prints "-> none".
    if (letter.glyph) {
        PrintTo(*letter.glyph, os);
    } else {
        *os << "none";
    }
}

inline void PrintTo(const Transcript::Entry& entry, std::ostream* os) {
    // A space entry prints neither its text nor its code.
    if (entry.kind == Transcript::Entry::Kind::space) {
        *os << "space";
    } else {
        *os << "letter(" << entry.text.toStdString() << ", ";
        PrintTo(entry.code, os);
        *os << ')';
    }
}

inline void PrintTo(const Transcript& transcript, std::ostream* os) {
    *os << "Transcript(\"" << transcript.text().toStdString() << "\", version "
        << transcript.version() << ", rebuilds " << transcript.rebuilds() << ')';
}

} // namespace kestrune
