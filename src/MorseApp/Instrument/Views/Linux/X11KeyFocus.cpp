#include "MorseApp/Instrument/Views/Linux/X11KeyFocus.h"

#include "MorseApp/Instrument/Linux/X11KeyWindow.h"

#include <xcb/xinput.h>

namespace kestrune {

bool X11KeyFocus::pointerDetail(std::uint8_t detail) {
    return detail == XCB_INPUT_NOTIFY_DETAIL_POINTER ||
           detail == XCB_INPUT_NOTIFY_DETAIL_POINTER_ROOT || detail == XCB_INPUT_NOTIFY_DETAIL_NONE;
}

X11KeyFocus::X11KeyFocus(xcb_window_t inputFocus, xcb_window_t root, xcb_window_t window,
                         bool pointerInside)
    : m_focus(inputFocus == XCB_NONE                           ? Focus::none
              : X11KeyWindow::followsPointer(inputFocus, root) ? Focus::pointer
                                                               : Focus::window)
    , m_focusInside(inputFocus == window)
    , m_pointerInside(pointerInside) {}

bool X11KeyFocus::focusIn(bool onRoot, std::uint8_t detail) {
    if (onRoot) {
        // The focus became none, PointerRoot, or the root window itself (from a window below
        // it); the pointer's own events below the root say nothing of that.
        if (detail == XCB_INPUT_NOTIFY_DETAIL_NONE) {
            m_focus = Focus::none;
        } else if (detail != XCB_INPUT_NOTIFY_DETAIL_POINTER) {
            m_focus = Focus::pointer;
        }
        return true;
    }
    // The pointer in the window while the focus follows it is no focus of the window's: the
    // pointer leaves with no focus event.
    if (!pointerDetail(detail)) {
        m_focusInside = true;
        m_focus = Focus::window;
    }
    return true;
}

bool X11KeyFocus::focusOut(bool onRoot, std::uint8_t detail) {
    if (onRoot) {
        // The root stopped being the focus or no longer follows the pointer: a window has it
        // (unless a focus-in on the root comes next).
        if (detail != XCB_INPUT_NOTIFY_DETAIL_POINTER) {
            m_focus = Focus::window;
        }
        return true;
    }
    // Focus moving into a window inside this one is no loss. The focus that stops following the
    // pointer while it is in the window lets go too.
    if (detail == XCB_INPUT_NOTIFY_DETAIL_INFERIOR) {
        return true;
    }
    m_focusInside = false;
    return false;
}

void X11KeyFocus::enter() {
    m_pointerInside = true;
}

void X11KeyFocus::leave(std::uint8_t detail) {
    // Into a window inside this one, the pointer is still in it.
    if (detail != XCB_INPUT_NOTIFY_DETAIL_INFERIOR) {
        m_pointerInside = false;
    }
}

bool X11KeyFocus::keys() const {
    switch (m_focus) {
    case Focus::window:
        return m_focusInside;
    case Focus::pointer:
        return m_pointerInside;
    case Focus::none:
        return false;
    }
    return false;
}

} // namespace kestrune
