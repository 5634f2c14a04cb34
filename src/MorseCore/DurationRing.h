#pragma once

#include <array>
#include <cstddef>

namespace kestrune {

// The last 512 handling times of the key tap, in microseconds. Fixed size: recording never
// allocates, so the tap's thread can keep it.
struct DurationRing {
    static constexpr std::size_t size = 512;

    std::array<double, size> micros{};
    std::size_t count = 0;
    std::size_t next = 0;

    void record(double value) {
        micros[next] = value;
        next = (next + 1) & (size - 1);
        count = count + 1 < size ? count + 1 : size;
    }
};

} // namespace kestrune
