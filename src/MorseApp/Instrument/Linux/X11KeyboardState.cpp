#include "MorseApp/Instrument/Linux/X11KeyboardState.h"

#include "MorseApp/Instrument/Linux/X11KeyCodes.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace kestrune {

namespace {

xcb_connection_t* connection() {
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

bool modifierHeld(std::uint16_t keyCode) {
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    switch (keyCode) {
    case 54:
    case 55:
        return modifiers.testFlag(Qt::MetaModifier);
    case 56:
    case 60:
        return modifiers.testFlag(Qt::ShiftModifier);
    case 58:
    case 61:
        return modifiers.testFlag(Qt::AltModifier);
    case 59:
    case 62:
        return modifiers.testFlag(Qt::ControlModifier);
    default:
        return true;
    }
}

} // namespace

bool X11KeyboardState::isDown(std::uint16_t keyCode) {
    const std::optional<std::uint8_t> x11 = X11KeyCodes::x11KeyCode(keyCode);
    xcb_connection_t* x = connection();
    if (!x) {
        return modifierHeld(keyCode);
    }
    if (!x11) {
        return true;
    }
    xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(x, xcb_query_keymap(x), nullptr);
    if (!reply) {
        return true;
    }
    const bool down = (reply->keys[*x11 / 8] & (1u << (*x11 % 8))) != 0;
    std::free(reply);
    return down;
}

} // namespace kestrune
