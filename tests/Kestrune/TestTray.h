/*
 * Plays the tray side of the X11 system tray protocol over a single XCB connection. The
 * constructor does the whole setup, and ready() tells whether it ran to its end; a failed
 * connection leaves it false. There is no thread or event loop here: docking requests wait in the
 * connection's queue until poll() takes them, so a test has to keep calling poll() until an icon
 * appears. The atoms and the window made at the start are what poll() and dock() later compare
 * against and embed into.
 */
#pragma once

// A system tray of the test's own on its X server: it owns the tray selection, announces
// itself, and embeds every icon window that asks to be docked, so that the application's tray
// item shows and can be clicked.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace kestrune::test {

class TestTray {
public:
    static constexpr int iconSide = 24;

    TestTray() {
        m_connection = xcb_connect(nullptr, &m_screenNumber);
        // xcb_connect returns a connection object even on failure, so the error check, not a null
        // test, decides. The destructor may still hand such a connection to xcb_disconnect.
        if (xcb_connection_has_error(m_connection)) {
            return;
        }
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
        // XCB lists screens only through an iterator, so the default screen's number is reached by
        // stepping: number 0 takes no step.
        for (int i = 0; i < m_screenNumber; ++i) {
            xcb_screen_next(&screens);
        }
        m_screen = screens.data;
        const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(m_screenNumber);
        m_selection = atom(selection.c_str());
        m_opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
        const xcb_atom_t manager = atom("MANAGER");

        m_window = xcb_generate_id(m_connection);
        // The values must stand in the order of their mask bits, lowest first: back pixel,
        // override redirect, event mask. Override redirect keeps a window manager from framing or
        // moving the tray.
        const std::uint32_t values[] = {m_screen->white_pixel, 1,
                                        XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                            XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_screen->root, 0, 0,
                          4 * iconSide, iconSide, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          m_screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(m_connection, m_window);
        // Ownership is requested before the MANAGER message goes out, because a client that hears
        // the message looks up the selection's owner to find the tray.
        xcb_set_selection_owner(m_connection, m_window, m_selection, XCB_CURRENT_TIME);

        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_screen->root;
        event.type = manager;
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = m_selection;
        event.data.data32[2] = m_window;
        xcb_send_event(m_connection, 0, m_screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
        m_ready = true;
    }
    ~TestTray() { xcb_disconnect(m_connection); }
    TestTray(const TestTray&) = delete;
    TestTray& operator=(const TestTray&) = delete;

    bool ready() const { return m_ready; }

    // Takes the docking requests that arrived; answers the docked icon's window, if any.
    std::optional<xcb_window_t> poll() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // The top bit marks events made by another client's send request, as docking requests
            // are. Without the mask, 161 would not match: 161 & 0x7f is 33, XCB_CLIENT_MESSAGE.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                // SYSTEM_TRAY_REQUEST_DOCK is opcode 0.
                if (message->type == m_opcode && message->data.data32[1] == 0) {
                    dock(message->data.data32[2]);
                }
            }
            std::free(event);
        }
        // The icon is remembered between calls, so a poll that finds no events still answers the
        // last one docked.
        return m_icon;
    }

    // Asks a window to close, as a window manager's close button does.
    void askToClose(xcb_window_t window) {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the message to the client that created the
        // window.
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        // A failed request gives no reply and yields XCB_ATOM_NONE; freeing the null reply is
        // harmless.
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return found;
    }
    void dock(xcb_window_t icon) {
        // Each icon goes to the tray's top left corner, and m_icon keeps the latest.
        xcb_reparent_window(m_connection, icon, m_window, 0, 0);
        const std::uint32_t size[] = {iconSide, iconSide};
        xcb_configure_window(m_connection, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             size);
        xcb_map_window(m_connection, icon);
        xcb_flush(m_connection);
        m_icon = icon;
    }

    xcb_connection_t* m_connection = nullptr;
    int m_screenNumber = 0;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_selection = 0;
    xcb_atom_t m_opcode = 0;
    bool m_ready = false;
    std::optional<xcb_window_t> m_icon;
};

} // namespace kestrune::test
