/*
 * Collects playback events with their ranks, then hands them over in playing order. Sorting moves
 * the events out, so a collection is sorted once, when it is complete.
 */
#include "MorseCore/RankedEvents.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrune {

void RankedEvents::add(InstrumentInput input, int rank) {
    const double at = input.at;
    m_items.push_back({{at, std::move(input)}, rank});
}

std::vector<PlaybackEvent> RankedEvents::sorted() && {
    std::stable_sort(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) {
        const bool aNaN = std::isnan(a.event.at);
        const bool bNaN = std::isnan(b.event.at);
        // Comparing NaN with `<` would break the strict ordering the sort requires, so it is
        // settled first; two NaN times fall through to their ranks.
        if (aNaN != bNaN) {
            return bNaN;
        }
        if (!aNaN && a.event.at != b.event.at) {
            return a.event.at < b.event.at;
        }
        return a.rank < b.rank;
    });
    std::vector<PlaybackEvent> events;
    events.reserve(m_items.size());
    for (Item& item : m_items) {
        events.push_back(std::move(item.event));
    }
    return events;
}

} // namespace kestrune
