/*
 * Turns a key code into a name to show, trying the fixed table, then the character the keyboard
 * layout gives, then the bare number. The table comes first so that keys with a blank or control
 * character still get a word.
 */
#include "MorseApp/Instrument/KeyNames.h"

#include "MorseApp/Instrument/Linux/XkbKeyLayout.h"

#include <QList>

namespace kestrune {

// The size must match the entries: a spare one would be code 0 with a null name, and would catch
// key code 0. Codes follow no order (Keypad 7 is 89, F20 is 90, Keypad 8 is 91), hence the linear
// search.
const std::array<std::pair<std::uint16_t, const char*>, 63> KeyNames::table{{
    {49, "Space"},
    {58, "Left Alt"},
    {61, "Right Alt"},
    {55, "Left Super"},
    {54, "Right Super"},
    {56, "Left Shift"},
    {60, "Right Shift"},
    {59, "Left Control"},
    {62, "Right Control"},
    {63, "Fn"},
    {57, "Caps Lock"},
    {36, "Return"},
    {76, "Enter"},
    {48, "Tab"},
    {51, "Delete"},
    {117, "Forward Delete"},
    {53, "Esc"},
    {123, "Left Arrow"},
    {124, "Right Arrow"},
    {125, "Down Arrow"},
    {126, "Up Arrow"},
    {115, "Home"},
    {119, "End"},
    {116, "Page Up"},
    {121, "Page Down"},
    {114, "Help"},
    {122, "F1"},
    {120, "F2"},
    {99, "F3"},
    {118, "F4"},
    {96, "F5"},
    {97, "F6"},
    {98, "F7"},
    {100, "F8"},
    {101, "F9"},
    {109, "F10"},
    {103, "F11"},
    {111, "F12"},
    {105, "F13"},
    {107, "F14"},
    {113, "F15"},
    {106, "F16"},
    {64, "F17"},
    {79, "F18"},
    {80, "F19"},
    {90, "F20"},
    {65, "Keypad ."},
    {67, "Keypad *"},
    {69, "Keypad +"},
    {71, "Clear"},
    {75, "Keypad /"},
    {78, "Keypad -"},
    {81, "Keypad ="},
    {82, "Keypad 0"},
    {83, "Keypad 1"},
    {84, "Keypad 2"},
    {85, "Keypad 3"},
    {86, "Keypad 4"},
    {87, "Keypad 5"},
    {88, "Keypad 6"},
    {89, "Keypad 7"},
    {91, "Keypad 8"},
    {92, "Keypad 9"},
}};

// Searches the table itself so that the current layout is fetched only for a code the table lacks.
QString KeyNames::name(std::uint16_t keyCode) {
    for (const auto& [code, fixed] : table) {
        if (code == keyCode) {
            return QString::fromLatin1(fixed);
        }
    }
    return name(keyCode, XkbKeyLayout::current());
}

QString KeyNames::name(std::uint16_t keyCode, const KeyLayout& layout) {
    for (const auto& [code, fixed] : table) {
        if (code == keyCode) {
            return QString::fromLatin1(fixed);
        }
    }
    if (layout) {
        if (const std::optional<QString> character = layout(keyCode)) {
            const QString upper = character->toUpper();
            // Trimming rejects blank text, and the loop rejects text with any control character,
            // such as Esc (0x1B), which trimming keeps. An "a" passes and is shown as "A".
            bool printable = !upper.trimmed().isEmpty();
            for (const char32_t scalar : upper.toUcs4()) {
                printable = printable && scalar >= 0x20;
            }
            if (printable) {
                return upper;
            }
        }
    }
    // Reached without a layout, a character or printable text: code 200 becomes "Key 200".
    return QStringLiteral("Key ") + QString::number(keyCode);
}

} // namespace kestrune
