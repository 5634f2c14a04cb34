#pragma once

#include "MorseCore/Place.h"

#include <ostream>

// Readable failure messages for places.

namespace kestrune {

inline void PrintTo(const Place& place, std::ostream* os) {
    *os << place.description();
}

} // namespace kestrune
