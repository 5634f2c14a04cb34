#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace kestrune {

// The one table between X11 keycodes (evdev codes + 8) and the system's own key codes, which
// the bindings and the settings file keep. Alt stands for Option, Super for Command. Any thread.
class X11KeyCodes {
public:
    // {system key code, X11 keycode}; each side appears once.
    static const std::array<std::pair<std::uint16_t, std::uint8_t>, 119> table;

    // None for a keycode the system has no code for.
    static std::optional<std::uint16_t> systemKeyCode(std::uint32_t x11KeyCode);
    // None for a code no key of a PC keyboard sends (Fn, for one).
    static std::optional<std::uint8_t> x11KeyCode(std::uint16_t systemKeyCode);
};

} // namespace kestrune
