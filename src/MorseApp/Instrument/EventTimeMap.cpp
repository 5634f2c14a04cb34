/*
 * Adds a kept clock offset to event times: 5000 ms seen at 12.03 s sets 7.03, then 5100 ms at
 * 12.11 s lowers it to 7.01.
 */
#include "MorseApp/Instrument/EventTimeMap.h"

#include <algorithm>

namespace kestrune {

double EventTimeMap::map(std::uint64_t eventMilliseconds, double now) {
    const double eventTime = static_cast<double>(eventMilliseconds) / 1000.0;
    const double offset = now - eventTime;
    if (!m_offset || offset < *m_offset || offset - *m_offset > maxLag) {
        m_offset = offset;
    }
    return std::min(eventTime + *m_offset, now);
}

} // namespace kestrune
