#pragma once

#include "MorseCore/MorseGlyph.h"

#include <optional>
#include <vector>

namespace kestrune {

// One key-down, in seconds.
struct TimedMark {
    double start = 0;
    double duration = 0;

    double end() const { return start + duration; }
    friend bool operator==(const TimedMark&, const TimedMark&) = default;
};

// The span of one glyph from the start of its first mark to the end of its last.
struct TimedGlyph {
    std::optional<MorseGlyph> glyph; // none when the code spells nothing
    double start = 0;
    double end = 0;
    bool wordStart = false;

    friend bool operator==(const TimedGlyph&, const TimedGlyph&) = default;
};

// The marks of a text in time order, its glyphs in text order, and the end of its last mark.
struct MorseTimeline {
    std::vector<TimedMark> marks;
    std::vector<TimedGlyph> glyphs;
    double duration = 0;

    bool isEmpty() const { return marks.empty() && glyphs.empty(); }
    friend bool operator==(const MorseTimeline&, const MorseTimeline&) = default;
};

} // namespace kestrune
