#pragma once

#include <xcb/xcb.h>

#include <functional>

namespace kestrune {

// Which window the X server sends the keys to. The input focus names a window, or the focus
// follows the pointer (PointerRoot, the root window), where the keys go to the deepest window
// under it; with no focus (None) they go nowhere. Type Anywhere asks it on its own connection at
// each press and letter, the main window's key thread once as it starts; each on the thread
// that owns the connection.
class X11KeyWindow {
public:
    // A window's child under the pointer; XCB_NONE when the pointer is over none of its children
    // (or on another screen).
    using ChildUnderPointer = std::function<xcb_window_t(xcb_window_t)>;

    // Windows descended at most: the tree may change under the descent.
    static constexpr int maxDepth = 64;

    // Whether the keys of `focus` go to the window under the pointer.
    static bool followsPointer(xcb_window_t focus, xcb_window_t root) {
        return focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == root;
    }

    // The window that takes the keys for the input focus `focus`: the focus window itself, but
    // where the focus follows the pointer the deepest window under the pointer; XCB_NONE when
    // the pointer is over no window. No focus is answered as the pointer's window too, for Type
    // Anywhere, which asks whose window it would type into. The descent ends at `stop` when it
    // passes through it: what lies inside that window is that window's.
    static xcb_window_t of(xcb_window_t focus, xcb_window_t root,
                           const ChildUnderPointer& childUnderPointer,
                           xcb_window_t stop = XCB_NONE);

    // The X server's answer on `x`: one round trip.
    static ChildUnderPointer childUnderPointer(xcb_connection_t* x);

    // Whether no window holds the input focus: none does, or it follows the pointer. One round
    // trip on `x`; false when the server does not answer.
    static bool focusUnclaimed(xcb_connection_t* x);
};

} // namespace kestrune
