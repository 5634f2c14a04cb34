/*
 * Translates between X key codes and the system's own, and builds tap events from raw key edges.
 * X11TapKeys looks the modifier keys up by name once, when it is made, and leaves other keys to
 * X11KeyCodes. X11TapEvents uses that table and remembers which keys and modifiers are down, so it
 * depends on seeing the edges in order; after a gap clear() starts it afresh.
 */
#include "MorseApp/TypeAnywhere/Linux/X11TapKeys.h"

#include "MorseApp/Instrument/Linux/X11KeyCodes.h"
#include "MorseCore/KeyRouter.h"

#include <xkbcommon/xkbcommon.h>

namespace kestrune {

namespace {

// The flags that say any key of a kind is down, beside each key's own bit.
constexpr std::uint64_t shiftFlag = 0x20000;
constexpr std::uint64_t controlFlag = 0x40000;
constexpr std::uint64_t optionFlag = 0x80000;

std::optional<std::uint64_t> modifierBit(std::uint16_t keyCode) {
    for (const auto& [code, bit] : KeyRouter::modifierFlags) {
        if (code == keyCode) {
            return bit;
        }
    }
    return std::nullopt;
}

} // namespace

X11TapKeys::X11TapKeys(xkb_keymap* keymap) {
    if (!keymap) {
        return;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const xkb_keycode_t x = xkb_keymap_key_by_name(keymap, names[i].xkbName);
        // 0 can stand for a missing key because X key codes begin at 8. A keycode above 255 does
        // not fit the byte and is treated as missing too.
        m_x11[i] = (x == XKB_KEYCODE_INVALID || x > 255) ? 0 : static_cast<std::uint8_t>(x);
    }
}

std::optional<std::uint16_t> X11TapKeys::systemKeyCode(std::uint32_t x11KeyCode) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The test for 0 keeps a modifier this keyboard lacks from matching a key code of 0.
        if (m_x11[i] != 0 && m_x11[i] == x11KeyCode) {
            return names[i].keyCode;
        }
    }
    const std::optional<std::uint16_t> other = X11KeyCodes::systemKeyCode(x11KeyCode);
    // A modifier's code comes only from its name: this key is something else on this layout.
    if (!other || modifierBit(*other)) {
        return std::nullopt;
    }
    return other;
}

std::optional<std::uint8_t> X11TapKeys::x11KeyCode(std::uint16_t keyCode) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].keyCode == keyCode && m_x11[i] != 0) {
            return m_x11[i];
        }
    }
    return std::nullopt;
}

TapEvent X11TapEvents::key(std::uint8_t x11KeyCode, bool down, bool repeatFlag,
                           std::uint64_t timestamp) {
    // Must be read before the next line overwrites it, or a second press could not be told from a
    // first.
    const bool wasDown = m_down.test(x11KeyCode);
    m_down.set(x11KeyCode, down);
    TapEvent event;
    event.timestamp = timestamp;
    event.keyCode = m_keys.systemKeyCode(x11KeyCode).value_or(X11TapKeys::unknownKey);
    if (const std::optional<std::uint64_t> bit = modifierBit(event.keyCode)) {
        m_flags = down ? (m_flags | *bit) : (m_flags & ~*bit);
        // Both codes must stand in KeyRouter::modifierFlags, as the results are dereferenced
        // directly.
        const auto any = [this](std::uint16_t a, std::uint16_t b) {
            return (m_flags & (*modifierBit(a) | *modifierBit(b))) != 0;
        };
        // The shared flags are worked out again from the single keys' bits: with both Shift keys
        // (56 and 60) held, letting go of one leaves shiftFlag set until the other is up.
        m_flags &= ~(shiftFlag | controlFlag | optionFlag | TapGate::commandFlag);
        m_flags |= (any(56, 60) ? shiftFlag : 0) | (any(59, 62) ? controlFlag : 0) |
                   (any(58, 61) ? optionFlag : 0) | (any(54, 55) ? TapGate::commandFlag : 0);
        event.type = TapEvent::flagsChanged;
        event.flags = m_flags;
        return event;
    }
    event.type = down ? TapEvent::keyDown : TapEvent::keyUp;
    event.flags = m_flags;
    // A release finds wasDown set as well, so `down` keeps it from counting as a repeat.
    event.isRepeat = down && (repeatFlag || wasDown);
    return event;
}

std::optional<TapEvent> X11TapEvents::button(std::uint32_t button, std::uint64_t timestamp) const {
    // X buttons 4 to 7 are the wheel's steps.
    if (button >= 4 && button <= 7) {
        return std::nullopt;
    }
    TapEvent event;
    event.timestamp = timestamp;
    event.flags = m_flags;
    // Button 2 and those above 7, such as side buttons, all become otherMouseDown.
    event.type = button == 1   ? TapEvent::leftMouseDown
                 : button == 3 ? TapEvent::rightMouseDown
                               : TapEvent::otherMouseDown;
    return event;
}

void X11TapEvents::clear() {
    m_down.reset();
    m_flags = 0;
}

} // namespace kestrune
