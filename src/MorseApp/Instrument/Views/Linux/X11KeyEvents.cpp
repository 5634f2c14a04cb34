/*
 * Converts Qt key events into KeyEvent values with system key codes and flag bits, and separately
 * asks the X server for detectable auto-repeat. Translation maps the scan code first, then the
 * modifiers; the key code then decides whether the result is a flags change or an ordinary key
 * down or up.
 */
#include "MorseApp/Instrument/Views/Linux/X11KeyEvents.h"

#include "MorseApp/Instrument/Linux/X11KeyCodes.h"
#include "MorseApp/Instrument/Linux/XInputConnection.h"
#include "MorseApp/Instrument/Linux/XcbXkb.h"
#include "MorseCore/KeyRouter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QtGui/qguiapplication_platform.h>

#include <cstdint>

namespace kestrune {

std::optional<KeyEvent> X11KeyEvents::translate(const QKeyEvent& event, double timestamp,
                                                QWidget* window) {
    const std::optional<std::uint16_t> code = X11KeyCodes::systemKeyCode(event.nativeScanCode());
    if (!code || (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease)) {
        return std::nullopt;
    }
    const bool press = event.type() == QEvent::KeyPress;
    KeyEvent result;
    result.keyCode = *code;
    result.timestamp = timestamp;
    result.window = window;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        result.flags |= KeyEvent::shiftFlag;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        result.flags |= KeyEvent::controlFlag;
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        result.flags |= KeyEvent::optionFlag;
    }
    // Qt calls Super "Meta".
    if (modifiers.testFlag(Qt::MetaModifier)) {
        result.flags |= KeyEvent::commandFlag;
    }
    // The key's own bit is forced from the event type, because the modifiers Qt reports may not
    // yet reflect the key that caused the event. Pressing sets it, releasing clears it, and no
    // text is filled in.
    for (const auto& [modifier, bit] : KeyRouter::modifierFlags) {
        if (modifier == *code) {
            result.kind = KeyEvent::Kind::flagsChanged;
            result.flags = press ? (result.flags | bit) : (result.flags & ~bit);
            result.isRepeat = event.isAutoRepeat();
            return result;
        }
    }
    result.kind = press ? KeyEvent::Kind::keyDown : KeyEvent::Kind::keyUp;
    result.isRepeat = event.isAutoRepeat();
    if (press) {
        result.characters = event.text();
        // Shift still counts, as the keyboard prints it; Control's control characters do not.
        result.charactersIgnoringModifiers =
            (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) ? QString() : event.text();
    }
    return result;
}

bool X11KeyEvents::detectRepeats() {
    // The native interface is null when Qt runs on a platform other than xcb, so the answer there
    // is false.
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* x = app ? app->connection() : nullptr;
    if (!x) {
        return false;
    }
    // Qt has already enabled XKB on its connection.
    constexpr std::uint32_t detectable = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    // Blocks until the server replies. The null error argument means a failed request shows only
    // as a null reply.
    const XcbPointer<xcb_xkb_per_client_flags_reply_t> reply(xcb_xkb_per_client_flags_reply(
        x, xcb_xkb_per_client_flags(x, XCB_XKB_ID_USE_CORE_KBD, detectable, detectable, 0, 0, 0),
        nullptr));
    return reply && (reply->value & detectable) != 0;
}

} // namespace kestrune
