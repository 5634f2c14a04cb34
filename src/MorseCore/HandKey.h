#pragma once

#include "MorseCore/MorseTimeline.h"

namespace kestrune {

// One edge of the hand on the key, as the letter stream hands it to listeners. Times are seconds
// on the uptime clock. Two edges are equal when their kind and that kind's values are.
struct HandKey {
    enum class Kind {
        down, // the key went down at `at`
        up,   // the key went up: `mark` is the whole press, from the matching down
    };

    Kind kind = Kind::down;
    double at = 0;  // down
    TimedMark mark; // up

    static HandKey makeDown(double at) {
        HandKey key;
        key.at = at;
        return key;
    }
    static HandKey makeUp(TimedMark mark) {
        HandKey key;
        key.kind = Kind::up;
        key.mark = mark;
        return key;
    }

    friend bool operator==(const HandKey& a, const HandKey& b) {
        if (a.kind != b.kind) {
            return false;
        }
        return a.kind == Kind::down ? a.at == b.at : a.mark == b.mark;
    }
};

} // namespace kestrune
