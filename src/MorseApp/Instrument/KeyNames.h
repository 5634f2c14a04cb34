#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace kestrune {

// The character a key types on a keyboard layout with no modifiers held, by system key code;
// none when it types nothing or the layout cannot tell.
using KeyLayout = std::function<std::optional<QString>(std::uint16_t)>;

// The names of keys shown to the user. Main thread.
class KeyNames {
public:
    // Fixed names first: space, modifiers, editing, navigation, function and keypad keys.
    static const std::array<std::pair<std::uint16_t, const char*>, 63> table;

    // By the current keyboard layout.
    static QString name(std::uint16_t keyCode);
    // The table's name, else the layout's character upper-cased, else "Key " and the code.
    static QString name(std::uint16_t keyCode, const KeyLayout& layout);
};

} // namespace kestrune
