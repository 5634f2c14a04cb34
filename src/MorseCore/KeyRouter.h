#pragma once

#include "MorseCore/KeyBinding.h"
#include "MorseCore/KeyingMode.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace kestrune {

// Where key presses go.
enum class KeyContext {
    instrument, // free play: the bound keys key the instrument
    answer,     // the place takes typed text: presses of the bound keys go on as typing
    compose,    // Write: the bound keys key while the compose field or no text field has focus
};

// The verdict for one key event: an edge for the instrument, swallow it, or leave it alone.
struct RoutedKey {
    enum class Kind { straight, dit, dah, consume, pass };

    Kind kind = Kind::pass;
    bool down = false; // straight, dit, dah: true for a press

    static RoutedKey makeStraight(bool down) { return {Kind::straight, down}; }
    static RoutedKey makeDit(bool down) { return {Kind::dit, down}; }
    static RoutedKey makeDah(bool down) { return {Kind::dah, down}; }
    static RoutedKey makeConsume() { return {Kind::consume, false}; }
    static RoutedKey makePass() { return {Kind::pass, false}; }

    bool isEdge() const { return kind == Kind::straight || kind == Kind::dit || kind == Kind::dah; }

    friend bool operator==(const RoutedKey& a, const RoutedKey& b) {
        return a.kind == b.kind && (!a.isEdge() || a.down == b.down);
    }
};

// Decides for each key event of the window whether it keys the instrument, goes on to a text
// field or is swallowed. Stateless; any thread.
class KeyRouter {
public:
    // Key code → the bit of the event's modifier flags that says the key is held. The side
    // specific bits tell Left and Right Option apart, so both paddles can be held together.
    static constexpr std::array<std::pair<std::uint16_t, std::uint64_t>, 10> modifierFlags{{
        {54, 0x10},     // Right Command
        {55, 0x8},      // Left Command
        {56, 0x2},      // Left Shift
        {57, 0x10000},  // Caps Lock
        {58, 0x20},     // Left Option
        {59, 0x1},      // Left Control
        {60, 0x4},      // Right Shift
        {61, 0x40},     // Right Option
        {62, 0x2000},   // Right Control
        {63, 0x800000}, // Fn
    }};

    // `modifierDown` is given only for modifier-flag events and then is the edge; otherwise
    // `isDown` is. `textHasFocus`: a text view or control has focus; `composeTextHasFocus`: it
    // is the compose field.
    RoutedKey route(std::uint16_t keyCode, bool isDown, bool isRepeat,
                    std::optional<bool> modifierDown, bool textHasFocus, bool composeTextHasFocus,
                    const KeyingMode& mode, const KeyBinding& binding, KeyContext context) const;

    // Whether a modifier key is held according to `flags`; none for a key that is no modifier.
    static std::optional<bool> modifierDown(std::uint16_t keyCode, std::uint64_t flags);
    static bool isModifier(std::uint16_t keyCode);
};

} // namespace kestrune
