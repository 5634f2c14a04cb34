/*
 * Prints what goes into the instrument and what comes out of it, along with text events, typed
 * posts and compose results. Most of these values carry a kind and fields that matter only for
 * some kinds, so the printers write the kind's name and then just the fields that go with it.
 * Codes, glyphs and selections are passed to the overloads in CorePrinters.h, so they look the
 * same in every message.
 */
#pragma once

#include "MorseCore/ComposeEdit.h"
#include "MorseCore/InstrumentInput.h"
#include "MorseCore/InstrumentOutput.h"
#include "MorseCore/KeyingMode.h"
#include "MorseCore/TextEvent.h"
#include "MorseCore/TypingPlan.h"
#include "Support/CorePrinters.h"

#include <ostream>

// Readable failure messages for the instrument's values and the text events.

namespace kestrune {

// The mode is written only for paddles; two straight-key values with different modes print alike.
inline void PrintTo(const KeyingMode& keying, std::ostream* os) {
    if (keying.isPaddles()) {
        *os << "paddles(" << rawValue(keying.mode).toStdString() << ')';
    } else {
        *os << "straight";
    }
}

inline void PrintTo(const InstrumentInput& input, std::ostream* os) {
    using Kind = InstrumentInput::Kind;
    // Indexed by the enumerator's value, so the names must follow the order of
    // InstrumentInput::Kind from 0. A kind added there needs its name here at the same position,
    // or the lookup gives a wrong name or runs past the end.
    constexpr const char* names[] = {"keyDown",     "keyUp",     "paddles",   "tick",
                                     "machineDown", "machineUp", "printText", "printWordGap"};
    *os << names[static_cast<int>(input.kind)] << "(at " << input.at;
    if (input.kind == Kind::paddles) {
        *os << ", dit " << input.dit << ", dah " << input.dah;
    } else if (input.kind == Kind::printText) {
        *os << ", \"" << input.text.toStdString() << "\", shown " << input.shown;
    }
    *os << ')';
}

inline void PrintTo(const InstrumentOutput& output, std::ostream* os) {
    using Kind = InstrumentOutput::Kind;
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new kind that has no text yet.
    switch (output.kind) {
    case Kind::tone:
        *os << "tone(" << output.on << ", at " << output.at << ')';
        break;
    case Kind::lever:
        *os << "lever(" << output.down << ')';
        break;
    case Kind::markStart:
        *os << "markStart(" << output.cm << ')';
        break;
    case Kind::markEnd:
        *os << "markEnd(" << output.cm << ')';
        break;
    case Kind::glyph:
        *os << "glyph(\"" << output.text.toStdString() << "\", at " << output.atCm << ')';
        break;
    case Kind::feed:
        *os << "feed(" << output.cm << ", rate " << output.rate << ')';
        break;
    case Kind::motor:
        *os << "motor(" << output.on << ')';
        break;
    case Kind::current:
        *os << "current(";
        PrintTo(output.code, os);
        *os << ')';
        break;
    case Kind::timedLetter:
        *os << "timedLetter(";
        PrintTo(output.letter.code, os);
        // The glyph is optional: without one the code stands alone, with no comma after it.
        if (output.letter.glyph) {
            *os << ", ";
            PrintTo(*output.letter.glyph, os);
        }
        *os << ')';
        break;
    case Kind::calibrated:
        *os << "calibrated(" << output.unit << ')';
        break;
    case Kind::wordGap:
        *os << "wordGap";
        break;
    case Kind::erase:
        *os << "erase";
        break;
    }
}

inline void PrintTo(const TextEvent& event, std::ostream* os) {
    switch (event.kind) {
    case TextEvent::Kind::letter:
        *os << "letter(\"" << event.text.toStdString() << "\", ";
        // Here a missing glyph is written as "none", so the code always comes third, after the
        // text and the glyph.
        if (event.glyph) {
            PrintTo(*event.glyph, os);
        } else {
            *os << "none";
        }
        *os << ", ";
        PrintTo(event.code, os);
        *os << ')';
        break;
    case TextEvent::Kind::wordGap:
        *os << "wordGap";
        break;
    case TextEvent::Kind::erase:
        *os << "erase";
        break;
    }
}

// Whatever is not text is printed as a backspace count, so a post of 3 backspaces reads
// backspaces(3).
inline void PrintTo(const TypedPost& post, std::ostream* os) {
    if (post.kind == TypedPost::Kind::text) {
        *os << "text(\"" << post.text.toStdString() << "\")";
    } else {
        *os << "backspaces(" << post.count << ')';
    }
}

// The selection follows the text as a range: text AB with the selection from 1 to 2 prints as "AB"
// [1, 2).
inline void PrintTo(const ComposeEdit::Result& result, std::ostream* os) {
    *os << '"' << result.text.toStdString() << "\" ";
    PrintTo(result.selection, os);
}

} // namespace kestrune
