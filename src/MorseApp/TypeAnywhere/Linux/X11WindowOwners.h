#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace kestrune {

// Which process owns the window that takes the keyboard. A window names its process in
// _NET_WM_PID, on itself, on a window above it up to its top-level, or on its client leader;
// where none does, the X resource extension names the process of the client that made the
// window (a local client only). Asked at the moment it matters, never from a stale notice.
// Uses a connection it does not own, on the thread that owns that connection.
class X11WindowOwners {
public:
    // A window's child under the pointer; XCB_NONE when the pointer is over none of its children
    // (or on another screen).
    using ChildUnderPointer = std::function<xcb_window_t(xcb_window_t)>;

    explicit X11WindowOwners(xcb_connection_t* x);

    // The process of the window that takes the keyboard now; none where it cannot be told. One
    // round trip for a window asked before, a few for a new one.
    std::optional<std::int32_t> focusedProcess();
    // The window that takes the keys for the input focus `focus`: the focus window itself, but
    // where the focus follows the pointer (PointerRoot, no focus, the root window), the deepest
    // window under the pointer; XCB_NONE when the pointer is over no window.
    static xcb_window_t keyWindow(xcb_window_t focus, xcb_window_t root,
                                  const ChildUnderPointer& childUnderPointer);
    // The process of `window`, by the rules above.
    std::optional<std::int32_t> processOf(xcb_window_t window);

private:
    std::optional<std::int32_t> namedProcess(xcb_window_t window);
    std::optional<std::int32_t> clientProcess(xcb_window_t window);

    xcb_connection_t* m_x;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_wmPid = XCB_NONE;
    xcb_atom_t m_clientLeader = XCB_NONE;
    bool m_resources = false;
    // The last window asked about and its answer: the focus rests on one window for long.
    xcb_window_t m_lastWindow = XCB_NONE;
    std::optional<std::int32_t> m_lastProcess;
};

} // namespace kestrune
