#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace kestrune {

// Which process owns the window that takes the keyboard. A window names its process in
// _NET_WM_PID, on itself, on a window above it up to its top-level, or on its client leader;
// where none does, the X resource extension names the process of the client that made the
// window (a local client only). Asked at the moment it matters, never from a stale notice.
// Uses a connection it does not own, on the thread that owns that connection.
class X11WindowOwners {
public:
    explicit X11WindowOwners(xcb_connection_t* x);

    // The process of the window that takes the keyboard now (X11KeyWindow: the focus, or where
    // it follows the pointer, none included, the deepest window under the pointer); none where
    // it cannot be told. One round trip for a window asked before, a few for a new one.
    std::optional<std::int32_t> focusedProcess();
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
