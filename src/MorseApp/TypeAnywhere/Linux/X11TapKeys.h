#pragma once

#include "MorseCore/TapGate.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

struct xkb_keymap;

namespace kestrune {

// The modifier keys Type Anywhere can key with, found on the X keyboard by their XKB key names:
// the settings keep the system's own key codes, and X key codes follow the layout's keycodes
// file (X key code 62 is Right Shift while the stored 62 is Right Control). The one table of
// these keys; other keys go through X11KeyCodes. Any thread.
class X11TapKeys {
public:
    struct Name {
        std::uint16_t keyCode; // the system's own
        const char* xkbName;
    };
    // Alt stands for Option, Super for Command; Fn has no X key.
    static constexpr std::array<Name, 9> names{{
        {61, "RALT"},
        {54, "RWIN"},
        {62, "RCTL"},
        {58, "LALT"},
        {55, "LWIN"},
        {59, "LCTL"},
        {56, "LFSH"},
        {60, "RTSH"},
        {57, "CAPS"},
    }};
    // A key with no system code: it breaks a run like any other but never keys.
    static constexpr std::uint16_t unknownKey = 0xFFFF;

    // Knows no modifier key.
    X11TapKeys() = default;
    // The modifier keys of `keymap`; a name the keymap lacks stays without an X key.
    explicit X11TapKeys(xkb_keymap* keymap);

    std::optional<std::uint16_t> systemKeyCode(std::uint32_t x11KeyCode) const;
    // The X key of a modifier; none for any other code or one the layout lacks.
    std::optional<std::uint8_t> x11KeyCode(std::uint16_t keyCode) const;

    // The post ledger's code for a key our own typing posts: X key codes stand apart from the
    // system's, so a user's key can never claim an entry.
    static constexpr std::uint16_t ledgerCode(std::uint8_t x11KeyCode) {
        return static_cast<std::uint16_t>(0x100 + x11KeyCode);
    }

private:
    std::array<std::uint8_t, names.size()> m_x11{}; // 0: not on this keyboard
};

// Turns raw key events, which carry neither the modifier state nor, always, auto-repeat, into
// the tap's events: it tracks which modifiers and keys are down, answers a modifier's edge as a
// flags change with the flags after it, and takes a second press without a release for a
// repeat. The tap's thread.
class X11TapEvents {
public:
    explicit X11TapEvents(X11TapKeys keys = {})
        : m_keys(keys) {}

    // A new keyboard layout; the keys held stay held.
    void setKeys(const X11TapKeys& keys) { m_keys = keys; }
    const X11TapKeys& keys() const { return m_keys; }

    TapEvent key(std::uint8_t x11KeyCode, bool down, bool repeatFlag, std::uint64_t timestamp);
    // None for the wheel, which is no click.
    std::optional<TapEvent> button(std::uint32_t button, std::uint64_t timestamp) const;
    std::uint64_t flags() const { return m_flags; }
    // Nothing is known to be held (a new connection).
    void clear();

private:
    X11TapKeys m_keys;
    std::bitset<256> m_down;
    std::uint64_t m_flags = 0;
};

} // namespace kestrune
