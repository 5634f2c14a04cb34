#pragma once

#include "MorseCore/MorseGlyph.h"

#include <vector>

namespace kestrune {

// Where the marks of a row of characters lie on a paper tape, in points from the first slot's
// start: a dit is one unit long, a dah three, one unit of paper lies between the elements of a
// character and `gapUnits` units between one character's slot and the next.
struct TapeLayout {
    static constexpr double ditUnits = 1;
    static constexpr double dahUnits = 3;

    // A character's slot: the span it occupies.
    struct Span {
        double start = 0;
        double end = 0;

        double middle() const { return (start + end) / 2; }
        friend bool operator==(const Span&, const Span&) = default;
    };

    struct Mark {
        double x = 0; // left edge
        double width = 0;
        MorseSymbol symbol = MorseSymbol::dit;

        friend bool operator==(const Mark&, const Mark&) = default;
    };

    TapeLayout() = default;
    // A character whose marks are narrower than `minSlot` gets a slot `minSlot` wide with its
    // marks centred in it; an empty code gets such a slot with no marks.
    TapeLayout(const std::vector<MorseCode>& codes, double unit, double minSlot, double gapUnits);

    static double units(MorseSymbol symbol) {
        return symbol == MorseSymbol::dit ? ditUnits : dahUnits;
    }

    std::vector<Span> spans;              // the slot of each character ("slots" is a Qt keyword)
    std::vector<std::vector<Mark>> marks; // one list per character, left to right
    double width = 0;                     // the last slot's end; 0 for no characters

    friend bool operator==(const TapeLayout&, const TapeLayout&) = default;
};

} // namespace kestrune
