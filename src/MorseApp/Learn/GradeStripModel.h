#pragma once

#include "MorseCore/MorseGlyph.h"

#include <optional>
#include <vector>

namespace kestrune {

// What a grade strip draws of one keyed letter: each element against the one expected, and
// whether the letter was read as its target. A plain value.
struct GradeStripModel {
    struct Element {
        std::optional<MorseSymbol> expected; // none for an element the learner added
        std::optional<MorseSymbol> sent;     // none for an element the learner left out
        double units = 0;                    // the keyed length in units
        bool inBand = false;                 // the length lies in the expected element's band

        friend bool operator==(const Element&, const Element&) = default;
    };

    std::vector<Element> elements; // in keying order
    bool correct = false;
    double wpm = 0;

    friend bool operator==(const GradeStripModel&, const GradeStripModel&) = default;
};

} // namespace kestrune
