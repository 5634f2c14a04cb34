/*
 * Covers the first X screen with a plain white window over a separate xcb connection, opened in
 * the constructor and closed in the destructor.
 */
#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace kestrune::test {

// A window of the test's own over the whole screen, as another application's would be; gone
// with the object.
class ScreenCover {
public:
    ScreenCover()
        : m_connection(xcb_connect(nullptr, nullptr)) {
        // The screen data belongs to the connection and is gone after the disconnect.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const std::uint32_t background = screen->white_pixel;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0,
                          screen->width_in_pixels, screen->height_in_pixels, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                          &background);
        xcb_map_window(m_connection, m_window);
        // xcb buffers requests; without the flush the window might not appear. Nothing here waits
        // until it is shown.
        xcb_flush(m_connection);
    }
    ~ScreenCover() {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }
    // A copy would destroy the same window and close the same connection twice.
    ScreenCover(const ScreenCover&) = delete;
    ScreenCover& operator=(const ScreenCover&) = delete;

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window = XCB_NONE;
};

} // namespace kestrune::test
