#pragma once

#include <cstdint>

namespace kestrune {

// The keyboard's live state, asked when a key's release may have been missed. Main thread.
class KeyboardState {
public:
    virtual ~KeyboardState() = default;
    // Whether the key with this system key code is held right now.
    virtual bool isDown(std::uint16_t keyCode) = 0;
};

} // namespace kestrune
