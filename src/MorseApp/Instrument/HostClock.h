#pragma once

#include <cstdint>

namespace kestrune {

// Converts seconds of uptime (the clock of key events and of the injected clock) into host
// time, the count of the audio clock that SoundDriving::play takes. On Linux both are
// CLOCK_MONOTONIC and host time counts nanoseconds, so the timebase is 1/1.
class HostClock {
public:
    // Host ticks × numerator / denominator = nanoseconds.
    struct Timebase {
        std::uint32_t numerator = 1;
        std::uint32_t denominator = 1;
    };

    // The platform's timebase, read once per process. Any thread.
    static Timebase timebase();

    // round(uptime × 1e9 × denominator / numerator); 0 (no host time) for an uptime that is not
    // positive or not finite, or a timebase with a zero in it. A count beyond 64 bits is held at
    // the largest one. Any thread.
    static std::uint64_t hostTime(double uptime);
    static std::uint64_t hostTime(double uptime, Timebase timebase);
};

} // namespace kestrune
