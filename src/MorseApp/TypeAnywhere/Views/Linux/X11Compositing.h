#pragma once

#include <functional>

namespace kestrune {

// Whether a compositing manager runs on the application's X display: one owns the selection
// _NET_WM_CM_S<screen> (EWMH). Without one the X server shows the clear pixels of a translucent
// window as black. Asked on Qt's own connection, one round trip a question. Main thread only.
class X11Compositing {
public:
    // The question for the application's display. On another platform than xcb always yes: a
    // Wayland compositor composes every window, and the off-screen platform draws into pictures.
    static std::function<bool()> question();
};

} // namespace kestrune
