#pragma once

#include <cstdint>
#include <optional>

namespace kestrune {

// Maps key event timestamps (the display server's milliseconds, which may wrap or restart)
// onto the monotonic clock. Events arrive after they happen, so the smallest lag seen so far is
// the best estimate of the offset between the two clocks. Main thread.
class EventTimeMap {
public:
    // A lag beyond this means the server's clock jumped (a wrap, a new server): start over.
    static constexpr double maxLag = 1.0;

    // The event's time on the monotonic clock, never later than `now`.
    double map(std::uint64_t eventMilliseconds, double now);

private:
    std::optional<double> m_offset;
};

} // namespace kestrune
