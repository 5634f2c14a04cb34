#pragma once

#include "MorseApp/Instrument/KeyboardState.h"

namespace kestrune {

// Asks the X server which keys are held (xcb_query_keymap). Without an X connection (another
// platform plugin) the modifiers come from Qt's own query and other keys count as held, so no
// release is made up. Main thread.
class X11KeyboardState final : public KeyboardState {
public:
    bool isDown(std::uint16_t keyCode) override;
};

} // namespace kestrune
