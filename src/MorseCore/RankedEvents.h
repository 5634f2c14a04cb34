#pragma once

#include "MorseCore/InstrumentInput.h"

#include <cstddef>
#include <vector>

namespace kestrune {

// Playback events gathered in any order, each with a rank that orders the events of one
// instant; every kind of playback keeps its own ranks.
class RankedEvents {
public:
    void reserve(std::size_t count) { m_items.reserve(count); }
    void add(InstrumentInput input, int rank);

    // By time, then rank, then the order they were added. A total order even for hostile
    // times: a time that is not a number sorts after all others.
    std::vector<PlaybackEvent> sorted() &&;

private:
    struct Item {
        PlaybackEvent event;
        int rank = 0;
    };
    std::vector<Item> m_items;
};

} // namespace kestrune
