#pragma once

#include "MorseCore/MorseTimeline.h"

namespace kestrune {

// A stretch of a send handed to the sound in one play request: its marks start at the piece's
// own time 0, which lies `offset` seconds after the start of the whole send. A send is a list of
// pieces in time order.
struct SendPiece {
    MorseTimeline timeline;
    double offset = 0;

    friend bool operator==(const SendPiece&, const SendPiece&) = default;
};

} // namespace kestrune
