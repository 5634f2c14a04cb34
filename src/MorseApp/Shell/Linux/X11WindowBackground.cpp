#include "MorseApp/Shell/Linux/X11WindowBackground.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace kestrune {

void setX11WindowBackground(std::uintptr_t window, const QColor& color) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* x = x11 ? x11->connection() : nullptr;
    if (window == 0 || x == nullptr || xcb_connection_has_error(x)) {
        return;
    }
    // Qt's windows have true-colour visuals, 24 bits or 32 with alpha: the pixel is the colour.
    const std::uint32_t pixel = 0xff000000u | (color.rgb() & 0xffffffu);
    xcb_change_window_attributes(x, static_cast<xcb_window_t>(window), XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(x);
}

} // namespace kestrune
