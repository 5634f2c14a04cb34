/*
 * Prints routed keys and key bindings, adding the up or down state only where the routed key is an
 * edge.
 */
#pragma once

#include "MorseCore/KeyBinding.h"
#include "MorseCore/KeyRouter.h"

#include <ostream>

// Readable failure messages for key routing values.

namespace kestrune {

inline void PrintTo(const RoutedKey& key, std::ostream* os) {
    // Looked up by the enumerator's value, so the order must match that of RoutedKey's kinds.
    static constexpr const char* names[] = {"straight", "dit", "dah", "consume", "pass"};
    *os << names[static_cast<int>(key.kind)];
    if (key.isEdge()) {
        *os << "(down: " << (key.down ? "true" : "false") << ')';
    }
}

inline void PrintTo(const KeyBinding& binding, std::ostream* os) {
    *os << "KeyBinding(" << binding.straightKey << ", " << binding.ditKey << ", " << binding.dahKey
        << ')';
}

} // namespace kestrune
