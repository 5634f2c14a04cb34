#include "MorseApp/Instrument/Linux/X11KeyCodes.h"

namespace kestrune {

namespace {

// X11 keycodes are evdev codes shifted by 8.
constexpr std::uint8_t evdev(int code) {
    return static_cast<std::uint8_t>(code + 8);
}

} // namespace

const std::array<std::pair<std::uint16_t, std::uint8_t>, 119> X11KeyCodes::table{{
    // Letters.
    {0, evdev(30)},  // A
    {11, evdev(48)}, // B
    {8, evdev(46)},  // C
    {2, evdev(32)},  // D
    {14, evdev(18)}, // E
    {3, evdev(33)},  // F
    {5, evdev(34)},  // G
    {4, evdev(35)},  // H
    {34, evdev(23)}, // I
    {38, evdev(36)}, // J
    {40, evdev(37)}, // K
    {37, evdev(38)}, // L
    {46, evdev(50)}, // M
    {45, evdev(49)}, // N
    {31, evdev(24)}, // O
    {35, evdev(25)}, // P
    {12, evdev(16)}, // Q
    {15, evdev(19)}, // R
    {1, evdev(31)},  // S
    {17, evdev(20)}, // T
    {32, evdev(22)}, // U
    {9, evdev(47)},  // V
    {13, evdev(17)}, // W
    {7, evdev(45)},  // X
    {16, evdev(21)}, // Y
    {6, evdev(44)},  // Z
    // Digits.
    {29, evdev(11)}, // 0
    {18, evdev(2)},  // 1
    {19, evdev(3)},  // 2
    {20, evdev(4)},  // 3
    {21, evdev(5)},  // 4
    {23, evdev(6)},  // 5
    {22, evdev(7)},  // 6
    {26, evdev(8)},  // 7
    {28, evdev(9)},  // 8
    {25, evdev(10)}, // 9
    // Punctuation.
    {27, evdev(12)}, // minus
    {24, evdev(13)}, // equal
    {33, evdev(26)}, // left bracket
    {30, evdev(27)}, // right bracket
    {41, evdev(39)}, // semicolon
    {39, evdev(40)}, // apostrophe
    {50, evdev(41)}, // grave
    {42, evdev(43)}, // backslash
    {43, evdev(51)}, // comma
    {47, evdev(52)}, // period
    {44, evdev(53)}, // slash
    {10, evdev(86)}, // the ISO key beside Left Shift
    // Editing and whitespace.
    {36, evdev(28)},   // Return
    {48, evdev(15)},   // Tab
    {49, evdev(57)},   // Space
    {51, evdev(14)},   // Delete (Backspace)
    {53, evdev(1)},    // Escape
    {117, evdev(111)}, // Forward Delete
    {114, evdev(110)}, // Help sits where Insert does
    // Modifiers.
    {55, evdev(125)}, // Left Super
    {54, evdev(126)}, // Right Super
    {56, evdev(42)},  // Left Shift
    {60, evdev(54)},  // Right Shift
    {57, evdev(58)},  // Caps Lock
    {58, evdev(56)},  // Left Alt
    {61, evdev(100)}, // Right Alt
    {59, evdev(29)},  // Left Control
    {62, evdev(97)},  // Right Control
    // Navigation.
    {123, evdev(105)}, // Left
    {124, evdev(106)}, // Right
    {125, evdev(108)}, // Down
    {126, evdev(103)}, // Up
    {115, evdev(102)}, // Home
    {119, evdev(107)}, // End
    {116, evdev(104)}, // Page Up
    {121, evdev(109)}, // Page Down
    // Function keys.
    {122, evdev(59)},  // F1
    {120, evdev(60)},  // F2
    {99, evdev(61)},   // F3
    {118, evdev(62)},  // F4
    {96, evdev(63)},   // F5
    {97, evdev(64)},   // F6
    {98, evdev(65)},   // F7
    {100, evdev(66)},  // F8
    {101, evdev(67)},  // F9
    {109, evdev(68)},  // F10
    {103, evdev(87)},  // F11
    {111, evdev(88)},  // F12
    {105, evdev(183)}, // F13
    {107, evdev(184)}, // F14
    {113, evdev(185)}, // F15
    {106, evdev(186)}, // F16
    {64, evdev(187)},  // F17
    {79, evdev(188)},  // F18
    {80, evdev(189)},  // F19
    {90, evdev(190)},  // F20
    // Keypad.
    {65, evdev(83)},  // .
    {67, evdev(55)},  // *
    {69, evdev(78)},  // +
    {71, evdev(69)},  // Clear sits where Num Lock does
    {75, evdev(98)},  // /
    {76, evdev(96)},  // Enter
    {78, evdev(74)},  // -
    {81, evdev(117)}, // =
    {82, evdev(82)},  // 0
    {83, evdev(79)},  // 1
    {84, evdev(80)},  // 2
    {85, evdev(81)},  // 3
    {86, evdev(75)},  // 4
    {87, evdev(76)},  // 5
    {88, evdev(77)},  // 6
    {89, evdev(71)},  // 7
    {91, evdev(72)},  // 8
    {92, evdev(73)},  // 9
    {95, evdev(95)},  // Japanese keypad comma
    // Media and language keys.
    {72, evdev(115)},  // Volume Up
    {73, evdev(114)},  // Volume Down
    {74, evdev(113)},  // Mute
    {93, evdev(124)},  // Yen
    {94, evdev(89)},   // Ro
    {102, evdev(123)}, // Eisu (Hanja)
    {104, evdev(122)}, // Kana (Hangeul)
    {110, evdev(127)}, // Menu
}};

std::optional<std::uint16_t> X11KeyCodes::systemKeyCode(std::uint32_t x11KeyCode) {
    for (const auto& [system, x11] : table) {
        if (x11 == x11KeyCode) {
            return system;
        }
    }
    return std::nullopt;
}

std::optional<std::uint8_t> X11KeyCodes::x11KeyCode(std::uint16_t systemKeyCode) {
    for (const auto& [system, x11] : table) {
        if (system == systemKeyCode) {
            return x11;
        }
    }
    return std::nullopt;
}

} // namespace kestrune
