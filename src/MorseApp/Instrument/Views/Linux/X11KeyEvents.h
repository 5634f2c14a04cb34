#pragma once

#include "MorseApp/Instrument/Views/KeyEvent.h"

#include <optional>

class QKeyEvent;

namespace kestrune {

// Qt's key events on the xcb platform, whose native scan code is the X11 keycode, in the
// system's own terms. Main thread.
class X11KeyEvents {
public:
    // None for a keycode outside the table: such an event goes on untouched. A modifier key's
    // press or release becomes a flags change with its own bit set or clear. An auto-repeat
    // release (X11 sends one before each repeated press) keeps isRepeat set.
    static std::optional<KeyEvent> translate(const QKeyEvent& event, double timestamp,
                                             QWidget* window);

    // Asks the X server to send a held key's repeats to the application as presses alone
    // (XKB's detectable auto-repeat), so that every release it sends is the key's own. By
    // default each repeat comes as a release and a press stamped alike, which Qt tells from a
    // real release only when the press has already arrived: on a busy machine it often has
    // not, and a held key clicks a button again and again. False where the server cannot.
    static bool detectRepeats();
};

} // namespace kestrune
