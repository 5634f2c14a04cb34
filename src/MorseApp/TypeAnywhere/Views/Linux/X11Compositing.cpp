/*
 * Does the lookups that stay fixed, the connection, the screen number and the atom, once, and
 * returns a closure that asks only who owns the selection. A caller can keep it and ask again
 * later.
 */
#include "MorseApp/TypeAnywhere/Views/Linux/X11Compositing.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kestrune {

namespace {

// xcb hands out replies allocated with malloc, which the caller must release with free.
struct Free {
    void operator()(void* pointer) const { std::free(pointer); }
};

} // namespace

std::function<bool()> X11Compositing::question() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* x = x11 ? x11->connection() : nullptr;
    if (!x || xcb_connection_has_error(x)) {
        return [] { return true; };
    }
    // The screen of the display Qt opened, as its name says (":0.1" is screen 1).
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    // Zero means the name could not be parsed, so screen 0 is assumed.
    if (xcb_parse_display(qgetenv("DISPLAY").constData(), &host, &display, &screen) == 0) {
        screen = 0;
    }
    std::free(host);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The 0 makes the server create a missing atom, so a compositing manager that starts later is
    // still noticed.
    const std::unique_ptr<xcb_intern_atom_reply_t, Free> atom(xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(name.size()), name.constData()),
        nullptr));
    if (!atom) {
        return [] { return false; };
    }
    return [x, selection = atom->atom] {
        const std::unique_ptr<xcb_get_selection_owner_reply_t, Free> owner(
            xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr));
        return owner && owner->owner != XCB_NONE;
    };
}

} // namespace kestrune
