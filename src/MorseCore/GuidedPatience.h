#pragma once

#include "MorseCore/StraightKeyDecoder.h"

#include <optional>

namespace kestrune {

// How long the straight-key decoder may wait, in seconds of silence, for a letter that is still
// on its way to the expected code: generous for beginners, fading out over the first chapters.
// The value handed to the decoder is an Expectation (StraightKeyDecoder.h). Pure; any thread.
class GuidedPatience {
public:
    GuidedPatience() = delete;

    static constexpr double full = 1.2;
    static constexpr double fading = 0.8;
    static constexpr int lastChapterWithFull = 2;
    static constexpr int lastChapterWithAny = 4;

    // `full` up to chapter 2 (numbers below 1 included), `fading` in chapters 3 and 4, none
    // afterwards: then no expectation is set at all.
    static constexpr std::optional<double> forChapter(int chapter) {
        if (chapter <= lastChapterWithFull) {
            return full;
        }
        if (chapter <= lastChapterWithAny) {
            return fading;
        }
        return std::nullopt;
    }
};

} // namespace kestrune
