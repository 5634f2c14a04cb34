#pragma once

#include "MorseCore/JsonReader.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace kestrune {

// Which keyboard keys work the instrument, as the system's own key codes (49 Space, 58 Left
// Option, 61 Right Option; see KeyRouter for the modifier keys).
struct KeyBinding {
    static constexpr std::uint16_t defaultStraightKey = 49; // Space
    static constexpr std::uint16_t defaultDitKey = 58;      // Left Option
    static constexpr std::uint16_t defaultDahKey = 61;      // Right Option
    // Caps Lock latches instead of being held, so it cannot key: a stored 57 reads as the
    // member's default.
    static constexpr std::uint16_t capsLock = 57;

    std::uint16_t straightKey = defaultStraightKey;
    std::uint16_t ditKey = defaultDitKey;
    std::uint16_t dahKey = defaultDahKey;

    // {"dahKey": 61, "ditKey": 58, "straightKey": 49}: all three, always.
    nlohmann::json toJson() const;
    // Each member optional: absent or 57 gives its default. A member that is not an integer
    // from 0 to 65535 fails the whole binding. Other members are ignored.
    static Decoded<KeyBinding> fromJson(const JsonReader& json);

    friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

} // namespace kestrune
