#pragma once

#include "MorseCore/StraightKeyDecoder.h"

#include <QString>

#include <vector>

namespace kestrune {

// The straight-key decoder's events as plain text. Pure; any thread.
class DecodedText {
public:
    DecodedText() = delete;

    static QString text(const std::vector<DecoderEvent>& events);

    // Letters as written ("<SK>", "<HH>" for the prosigns), "?" for a code that spells nothing,
    // and one space per word gap, never at the start and never after another space.
    static void append(const std::vector<DecoderEvent>& events, QString& text);
};

} // namespace kestrune
