#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace kestrune {

// One key event of the application's windows in the system's own terms: key codes as the
// bindings keep them (49 Space, 58 Left Alt), modifier flags with the bits of KeyRouter's
// table, and the time on the monotonic clock.
struct KeyEvent {
    enum class Kind {
        keyDown,
        keyUp,
        flagsChanged, // a modifier key went down or up, or Caps Lock changed
    };

    // Side-less modifier bits; a key press with Command or Control held goes to the menus.
    static constexpr std::uint64_t capsLockFlag = 0x10000;
    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t controlFlag = 0x40000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t commandFlag = 0x100000;

    static constexpr std::uint16_t deleteKey = 51;

    Kind kind = Kind::keyDown;
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0;
    bool isRepeat = false; // key presses only
    double timestamp = 0;  // seconds of uptime
    QString characters;    // the text the key types with the modifiers held
    QString charactersIgnoringModifiers;
    QPointer<QWidget> window; // the window the event is for, if known
};

} // namespace kestrune
