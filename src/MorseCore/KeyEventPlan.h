#pragma once

#include "MorseCore/TypingPlan.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace kestrune {

// One synthetic key event for the application in front. Key codes are the system's own
// numbering of physical keys; `text`, when not empty, is what the key types instead of its
// label. Modifier flags are always none.
struct KeyEvent {
    std::uint16_t keyCode = 0;
    bool down = true;
    QString text;

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Turns posts into key events: each key a down and an up. Text goes in keys of at most
// `maxUnits` UTF-16 units that never split a character of that size or less; line breaks are
// typed as Return, backspaces as Delete. Pure.
struct KeyEventPlan {
    static constexpr std::uint16_t textKey = 0;
    static constexpr std::uint16_t returnKey = 36;
    static constexpr std::uint16_t deleteKey = 51;
    static constexpr int maxUnits = 20;

    static std::vector<KeyEvent> events(const TypedPost& post);
};

} // namespace kestrune
