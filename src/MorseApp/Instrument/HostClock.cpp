/*
 * Turns seconds of uptime into whole host ticks, holding results that do not fit at the ends of
 * the range.
 */
#include "MorseApp/Instrument/HostClock.h"

#include <cmath>
#include <limits>

namespace kestrune {

HostClock::Timebase HostClock::timebase() {
    // CLOCK_MONOTONIC counts nanoseconds directly.
    static const Timebase base{1, 1};
    return base;
}

std::uint64_t HostClock::hostTime(double uptime) {
    return hostTime(uptime, timebase());
}

std::uint64_t HostClock::hostTime(double uptime, Timebase timebase) {
    if (!(uptime > 0) || !std::isfinite(uptime) || timebase.numerator == 0 ||
        timebase.denominator == 0) {
        return 0;
    }
    // With a timebase of 1/1, 1.5 s gives 1,500,000,000 ticks; with 125/3 it gives 36,000,000.
    const double ticks = std::round(uptime * 1e9 * static_cast<double>(timebase.denominator) /
                                    static_cast<double>(timebase.numerator));
    // 2^64 as a double: converting anything at or beyond it would be undefined.
    constexpr double limit = 18446744073709551616.0;
    // A huge finite uptime can overflow to infinity above, which fails this comparison too.
    if (!(ticks < limit)) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(ticks);
}

} // namespace kestrune
