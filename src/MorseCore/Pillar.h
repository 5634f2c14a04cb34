#pragma once

#include "MorseCore/Place.h"

#include <optional>

namespace kestrune {

// The three pillars of the application, in their order everywhere: Learn, Write, Transcribe.
enum class Pillar { learn, write, transcribe };

inline constexpr Pillar allPillars[] = {Pillar::learn, Pillar::write, Pillar::transcribe};

// The pillar a place belongs to: the Learn places (a tab, a lesson, a drill) to Learn, Write and
// Transcribe to their own; onboarding, home and the Library to none.
inline std::optional<Pillar> pillarOf(const Place& place) {
    switch (place.kind) {
    case Place::Kind::learn:
    case Place::Kind::lesson:
    case Place::Kind::drill:
        return Pillar::learn;
    case Place::Kind::write:
        return Pillar::write;
    case Place::Kind::transcribe:
        return Pillar::transcribe;
    case Place::Kind::onboarding:
    case Place::Kind::home:
    case Place::Kind::library:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace kestrune
