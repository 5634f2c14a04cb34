#pragma once

#include "MorseCore/JsonReader.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>

namespace kestrune {

// The Type Anywhere options. Its keys can only be modifier keys, which type nothing in other
// applications when they key the instrument.
struct AnywhereSettings {
    static constexpr std::uint16_t defaultStraightKey = 61; // Right Option
    static constexpr std::uint16_t defaultDitKey = 58;      // Left Option
    static constexpr std::uint16_t defaultDahKey = 61;      // Right Option
    // Right Option, Right Command, Right Control, Left Option, Left Command, Left Control.
    static constexpr std::array<std::uint16_t, 6> modifierKeys{61, 54, 62, 58, 55, 59};

    bool enabled = false;
    std::uint16_t straightKey = defaultStraightKey;
    std::uint16_t ditKey = defaultDitKey;
    std::uint16_t dahKey = defaultDahKey;
    bool sound = false;
    bool showInMenuBar = true;

    // All six keys, always.
    nlohmann::json toJson() const;
    // Every key is read on its own: missing, of the wrong type or (for a key code) not one of
    // the modifier keys, it keeps its default. Only a value that is not an object fails.
    static Decoded<AnywhereSettings> fromJson(const JsonReader& json);

    friend bool operator==(const AnywhereSettings&, const AnywhereSettings&) = default;
};

} // namespace kestrune
