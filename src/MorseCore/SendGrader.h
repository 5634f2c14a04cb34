#pragma once

#include "MorseCore/MorseGlyph.h"
#include "MorseCore/StraightKeyDecoder.h"

#include <optional>
#include <vector>

namespace kestrune {

// A closed range of lengths in units; both bounds are inside.
struct UnitBand {
    double lower = 0;
    double upper = 0;

    constexpr bool contains(double units) const { return units >= lower && units <= upper; }
};

// The verdict on one element position of a keyed letter. Lengths are in units of the letter's
// own unit (a dit 1, a dah 3, the gap inside a letter 1).
struct ElementGrade {
    std::optional<MorseSymbol> expected; // none past the end of the target code
    std::optional<MorseSymbol> sent;     // none past the end of the decoded code
    double units = 0;                    // the press length; 0 where there is no press
    std::optional<double> gapUnits;      // the silence before the press; none for the first
    bool inBand = false;

    friend bool operator==(const ElementGrade&, const ElementGrade&) = default;
};

// The verdict on one keyed letter against the glyph it should have been.
struct LetterGrade {
    MorseGlyph target;
    bool correct = false;
    std::vector<ElementGrade> elements;
    double timing = 0; // share of elements in band, 0 to 1
    double wpm = 0;    // the speed implied by the letter's unit; 0 when it has no usable unit

    friend bool operator==(const LetterGrade&, const LetterGrade&) = default;
};

// Grades letters keyed on the instrument against the glyphs the learner was asked to send: each
// letter by its decoded glyph, each element by its length and the gap before it. Timing is shown
// to the learner but never changes a verdict. Pure; any thread.
struct SendGrader {
    SendGrader() = delete;

    static constexpr UnitBand ditBand{0.5, 1.8};
    static constexpr UnitBand dahBand{2.2, 4.5};
    static constexpr UnitBand gapBand{0.5, 2.0};

    // A target glyph with the keyed letter assigned to it, or none when it was not keyed.
    struct Aligned {
        std::optional<TimedLetter> letter;
        MorseGlyph target;

        friend bool operator==(const Aligned&, const Aligned&) = default;
    };

    // A letter without a usable unit (zero, negative, not finite) has its lengths measured in
    // seconds and no speed, so that it cannot pass for a very slow letter.
    static LetterGrade grade(const TimedLetter& letter, const MorseGlyph& target);

    // The grade of a glyph that was not keyed at all: every element expected, none sent.
    static LetterGrade missing(const MorseGlyph& target);

    // One pair per target glyph, in target order, by edit distance over the decoded glyphs, so
    // that one missing or extra letter does not shift every later verdict. A letter that decoded
    // to no glyph never matches; extra letters are dropped. After an exact match a missing target
    // is preferred to a substitution.
    static std::vector<Aligned> align(const std::vector<TimedLetter>& keyed,
                                      const std::vector<MorseGlyph>& target);

    // One grade per target glyph: its aligned letter graded, or missing.
    static std::vector<LetterGrade> grade(const std::vector<TimedLetter>& keyed,
                                          const std::vector<MorseGlyph>& target);
};

} // namespace kestrune
