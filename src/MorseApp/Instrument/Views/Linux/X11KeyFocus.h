#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace kestrune {

// Whether the keys the X server sends now go to one window, followed from the focus and crossing
// events it sends in order with the keys themselves, so that each key is judged by the state the
// server was in when it was pressed, with no question to the server on the way.
//
// The input focus is a window, or it follows the pointer (PointerRoot or the root window: no
// window manager, or one that leaves the focus to the pointer), or it is none. On a window, the
// keys are this window's while the focus is on it or inside it, as its focus events say. Following
// the pointer, no focus event comes as the pointer moves: the keys are the window's while the
// pointer is in it, as its enter and leave events say. With no focus no key is anyone's.
//
// Events of the window are selected on it, those of the root on the root: the root hears the
// focus become PointerRoot or none, and leave them. One thread.
class X11KeyFocus {
public:
    enum class Focus { window, pointer, none };

    // The state a round trip found: the input focus, and whether the pointer is in the window.
    X11KeyFocus(xcb_window_t inputFocus, xcb_window_t root, xcb_window_t window,
                bool pointerInside);
    X11KeyFocus() = default;

    // A focus event on the window (`onRoot` false) or on the root, with its XInput detail.
    // False when the window's focus ended with it: the keys it held are let go.
    bool focusIn(bool onRoot, std::uint8_t detail);
    bool focusOut(bool onRoot, std::uint8_t detail);
    // The pointer's crossing events on the window.
    void enter();
    void leave(std::uint8_t detail);

    // Whether a key pressed now goes to the window.
    bool keys() const;

    // Whether a focus event's detail is of the focus following the pointer (PointerRoot, None,
    // the pointer in a window meanwhile): it never says that a window holds the focus.
    static bool pointerDetail(std::uint8_t detail);

    Focus focus() const { return m_focus; }
    bool focusInside() const { return m_focusInside; }
    bool pointerInside() const { return m_pointerInside; }

private:
    Focus m_focus = Focus::none;
    bool m_focusInside = false;
    bool m_pointerInside = false;
};

} // namespace kestrune
