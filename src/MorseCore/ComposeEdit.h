#pragma once

#include "MorseCore/TextEvent.h"
#include "MorseCore/TextRange.h"

#include <QString>

namespace kestrune {

// Applies a text event to a text field's string and selection, in UTF-16 units as the field
// counts them. Pure; any thread.
class ComposeEdit {
public:
    ComposeEdit() = delete;

    struct Result {
        QString text;
        TextRange selection;

        friend bool operator==(const Result&, const Result&) = default;
    };

    // The selection is clamped to the text first (a position inside a surrogate pair moves
    // off it, outwards for a selection, back for a caret). A letter replaces the selection, a
    // word gap adds one space unless whitespace is already before the caret, an erase deletes
    // the selection or else the last word before the caret, never across a line break.
    static Result apply(const TextEvent& event, const QString& text, TextRange selection);
};

} // namespace kestrune
