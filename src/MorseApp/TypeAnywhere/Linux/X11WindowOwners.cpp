/*
 * Tells which process owns the window that has the keyboard focus. focusedProcess() finds the
 * window, and processOf() then tries the properties set on it and the windows above it, and after
 * that the server's own record of the client. The last known answer is kept, so a run of keys into
 * one window skips that search. The requests are blocking round trips on a borrowed connection,
 * which must outlive this object; an empty result means the owner could not be told.
 */
#include "MorseApp/TypeAnywhere/Linux/X11WindowOwners.h"

#include "MorseApp/Instrument/Linux/X11KeyWindow.h"
#include "MorseApp/Instrument/Linux/XInputConnection.h"

#include <xcb/res.h>

#include <cstring>

namespace kestrune {

namespace {

// Made if no client has named it yet: a window that names its process later must be read.
xcb_atom_t atom(xcb_connection_t* x, const char* name) {
    const XcbPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// The first 32-bit value of a property of `type`, if the window has it.
std::optional<std::uint32_t> cardinal(xcb_connection_t* x, xcb_window_t window, xcb_atom_t name,
                                      xcb_atom_t type) {
    if (name == XCB_NONE) {
        return std::nullopt;
    }
    // Offset 0 and length 1 count 32-bit units, so at most four bytes come back. A missing
    // property has format 0 and one of another type has an empty value; the test below refuses
    // both.
    const XcbPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, name, type, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

} // namespace

X11WindowOwners::X11WindowOwners(xcb_connection_t* x)
    : m_x(x) {
    // The members keep their defaults then, and focusedProcess() makes the same test before it
    // asks anything.
    if (!m_x || xcb_connection_has_error(m_x)) {
        return;
    }
    // The first screen's root; namedProcess() stops its climb there.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    m_wmPid = atom(m_x, "_NET_WM_PID");
    m_clientLeader = atom(m_x, "WM_CLIENT_LEADER");
    const xcb_query_extension_reply_t* resources = xcb_get_extension_data(m_x, &xcb_res_id);
    if (resources && resources->present) {
        // Client ids came with version 1.2.
        const XcbPointer<xcb_res_query_version_reply_t> version(
            xcb_res_query_version_reply(m_x, xcb_res_query_version(m_x, 1, 2), nullptr));
        // Versions 1.2 and 2.0 pass, 1.1 does not. Without client ids only the window properties
        // can name a process.
        m_resources = version && (version->server_major > 1 ||
                                  (version->server_major == 1 && version->server_minor >= 2));
    }
}

std::optional<std::int32_t> X11WindowOwners::focusedProcess() {
    if (!m_x || xcb_connection_has_error(m_x)) {
        return std::nullopt;
    }
    const XcbPointer<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr));
    // A focus that cannot be read is taken as following the pointer, which the server can say.
    const xcb_window_t window = X11KeyWindow::of(focus ? focus->focus : XCB_NONE, m_root,
                                                 X11KeyWindow::childUnderPointer(m_x));
    if (window == XCB_NONE) {
        return std::nullopt;
    }
    return processOf(window);
}

std::optional<std::int32_t> X11WindowOwners::processOf(xcb_window_t window) {
    // Only a known process is reused. A window whose owner was not found is searched again at the
    // next call, so one that names its process late is still recognised.
    if (window == m_lastWindow && m_lastProcess) {
        return m_lastProcess;
    }
    std::optional<std::int32_t> process = namedProcess(window);
    if (!process) {
        process = clientProcess(window);
    }
    m_lastWindow = window;
    m_lastProcess = process;
    return process;
}

std::optional<std::int32_t> X11WindowOwners::namedProcess(xcb_window_t window) {
    // Up from the focused window to its top-level: a toolkit may focus a window inside it.
    for (xcb_window_t w = window; w != XCB_NONE && w != m_root;) {
        if (const auto pid = cardinal(m_x, w, m_wmPid, XCB_ATOM_CARDINAL); pid && *pid > 0) {
            return static_cast<std::int32_t>(*pid);
        }
        // The leader is another window of the same client and may carry the process id in this
        // one's place. A window that is its own leader has just been read.
        if (const auto leader = cardinal(m_x, w, m_clientLeader, XCB_ATOM_WINDOW);
            leader && *leader != w && *leader != XCB_NONE) {
            if (const auto pid = cardinal(m_x, *leader, m_wmPid, XCB_ATOM_CARDINAL);
                pid && *pid > 0) {
                return static_cast<std::int32_t>(*pid);
            }
        }
        const XcbPointer<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_x, xcb_query_tree(m_x, w), nullptr));
        // No reply most likely means the window went away during the climb, so the search ends
        // with none.
        if (!tree) {
            return std::nullopt;
        }
        w = tree->parent;
    }
    return std::nullopt;
}

// The fallback for a window that names no process, neither itself nor through its parents or their
// leaders.
std::optional<std::int32_t> X11WindowOwners::clientProcess(xcb_window_t window) {
    if (!m_resources) {
        return std::nullopt;
    }
    // The focused window itself: a frame above it would be the window manager's.
    xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const XcbPointer<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(m_x, xcb_res_query_client_ids(m_x, 1, &wanted), nullptr));
    if (!reply) {
        return std::nullopt;
    }
    // The server gives this id only for clients on its own machine; for a remote one the loop
    // finds nothing and the result is none.
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem > 0;
         xcb_res_client_id_value_next(&it)) {
        // The length is tested before the value is read, as an entry may come without one.
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            xcb_res_client_id_value_value_length(it.data) >= 1) {
            return static_cast<std::int32_t>(*xcb_res_client_id_value_value(it.data));
        }
    }
    return std::nullopt;
}

} // namespace kestrune
