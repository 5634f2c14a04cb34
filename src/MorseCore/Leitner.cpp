/*
 * Moves a glyph between review boxes by its accuracy and turns a box into a due day.
 */
#include "MorseCore/Leitner.h"

#include <algorithm>
#include <cstddef>

namespace kestrune {

int Leitner::clamped(int box) {
    return std::clamp(box, firstBox, lastBox);
}

// From box 3, an accuracy of 0.9 gives box 4 and 0.6 gives box 1.
int Leitner::box(int box, double accuracy, int attempts) {
    const int current = clamped(box);
    if (attempts < minimumAttempts) {
        return current;
    }
    // Both comparisons fail for NaN, which keeps the box.
    if (accuracy >= promoteAt) {
        return std::min(current + 1, lastBox);
    }
    if (accuracy < fallBelow) {
        return firstBox;
    }
    return current;
}

// Box 3 reads index 2, so 4 days; clamping keeps the index inside the array.
Day Leitner::due(Day from, int box) {
    return from.adding(intervals[static_cast<std::size_t>(clamped(box) - 1)]);
}

} // namespace kestrune
