#pragma once

#include "MorseCore/Day.h"
#include "MorseCore/MorseGlyph.h"

#include <array>
#include <vector>

namespace kestrune {

struct LearnProgress;

// The spaced-repetition rule: five boxes, each with its review interval in days. Box numbers
// outside 1...5 are clamped first. Pure; any thread.
class Leitner {
public:
    Leitner() = delete;

    // Days until a glyph in box 1, 2, 3, 4, 5 falls due again.
    static constexpr std::array<int, 5> intervals{1, 2, 4, 8, 16};
    // Fewer attempts in one review than this leave the box as it is.
    static constexpr int minimumAttempts = 2;
    // At or above this accuracy a glyph moves up one box.
    static constexpr double promoteAt = 0.9;
    // Below this accuracy a glyph falls back to box 1.
    static constexpr double fallBelow = 0.7;

    static constexpr int firstBox = 1;
    static constexpr int lastBox = static_cast<int>(intervals.size());

    // The box after a review with this accuracy (0...1) over this many attempts. An accuracy
    // that is not a number keeps the box.
    static int box(int box, double accuracy, int attempts);

    // The day a glyph in this box falls due again, counted from the day of its review.
    static Day due(Day from, int box);

    static int clamped(int box);

    // Today's review, in the order the glyphs are first practised: the priority glyphs that are
    // known, then the due ones, lowest box and weakest first, cut to `limit`; topped up to
    // `minimum` with the weakest glyphs that are not due. A known glyph without statistics counts
    // as due in box 1 and never answered. Ties go by key.
    static std::vector<MorseGlyph> dailySet(const LearnProgress& progress,
                                            const std::vector<MorseGlyph>& known, Day today,
                                            int limit, int minimum,
                                            const std::vector<MorseGlyph>& priority);
};

} // namespace kestrune
