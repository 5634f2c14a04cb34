#pragma once

#include "MorseApp/Instrument/KeyNames.h"

namespace kestrune {

// Keyboard layouts through xkbcommon. Main thread.
class XkbKeyLayout {
public:
    // The X server's keyboard in its current group; without an X connection, a layout that
    // knows no key.
    static KeyLayout current();
    // A layout compiled from its XKB name ("us", "de"), in its first group; none when the
    // name does not compile.
    static KeyLayout named(const char* layout);
};

} // namespace kestrune
