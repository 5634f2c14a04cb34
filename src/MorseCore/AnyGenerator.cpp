#include "MorseCore/AnyGenerator.h"

#include <QRandomGenerator>

namespace kestrune {

std::uint64_t SystemGenerator::next() {
    // Thread-safe, seeded by the operating system.
    return QRandomGenerator::system()->generate64();
}

} // namespace kestrune
