/*
 * Finds the window that takes the keys: the focused one when the focus names a real window,
 * otherwise the deepest one reached by descending from the root under the pointer. The descent
 * gets its lookup as a function, which childUnderPointer builds on a connection.
 */
#include "MorseApp/Instrument/Linux/X11KeyWindow.h"

#include "MorseApp/Instrument/Linux/XInputConnection.h"

namespace kestrune {

xcb_window_t X11KeyWindow::of(xcb_window_t focus, xcb_window_t root,
                              const ChildUnderPointer& childUnderPointer, xcb_window_t stop) {
    if (focus != XCB_NONE && !followsPointer(focus, root)) {
        return focus;
    }
    // A window manager's frame holds the client's window, which is the one that takes the keys.
    xcb_window_t window = XCB_NONE;
    xcb_window_t parent = root;
    // The bound ends the walk even if the lookup's answers go round in a circle.
    for (int depth = 0; depth < maxDepth; ++depth) {
        const xcb_window_t child = childUnderPointer(parent);
        if (child == XCB_NONE || child == parent) {
            break;
        }
        window = child;
        // The stop window is itself the result; its children are not searched.
        if (child == stop) {
            break;
        }
        parent = child;
    }
    return window;
}

X11KeyWindow::ChildUnderPointer X11KeyWindow::childUnderPointer(xcb_connection_t* x) {
    return [x](xcb_window_t parent) {
        const XcbPointer<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(x, xcb_query_pointer(x, parent), nullptr));
        // A failed query or a pointer on another screen gives no child, which ends the descent.
        return pointer && pointer->same_screen ? pointer->child : XCB_NONE;
    };
}

bool X11KeyWindow::focusUnclaimed(xcb_connection_t* x) {
    const XcbPointer<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    // An unanswered query does not count as an unclaimed focus.
    if (!reply) {
        return false;
    }
    const xcb_window_t focus = reply->focus;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    return focus == XCB_NONE || followsPointer(focus, root);
}

} // namespace kestrune
