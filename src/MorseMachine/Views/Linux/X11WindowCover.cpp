/*
 * Tracks whether one X window is fully covered by listening to the raw xcb events that pass
 * through the application. Watching a window asks the server for its visibility events; the native
 * event filter then picks out those of that window, and a signal goes out when the state changes.
 * Without a usable xcb connection no filter is installed and watching does nothing.
 */
#include "MorseMachine/Views/Linux/X11WindowCover.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kestrune {

namespace {

struct Free {
    void operator()(void* pointer) const { std::free(pointer); }
};

} // namespace

X11WindowCover::X11WindowCover(QObject* parent)
    : QObject(parent) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection() && !xcb_connection_has_error(x11->connection())) {
        m_connection = x11->connection();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

X11WindowCover::~X11WindowCover() {
    if (m_connection && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

void X11WindowCover::watch(std::uintptr_t window) {
    const auto id = static_cast<std::uint32_t>(window);
    if (!m_connection || id == m_window) {
        return;
    }
    m_window = id;
    // A new window starts as uncovered, so a cover left from the last one is cleared and
    // signalled, even when following stops.
    setCovered(false);
    if (id == 0) {
        return;
    }
    // Added to what Qt selected on the window: setting the mask replaces this client's whole
    // selection.
    auto* x = static_cast<xcb_connection_t*>(m_connection);
    // Waits for the server's reply. None comes for a window that does not exist, and nothing is
    // followed then.
    const std::unique_ptr<xcb_get_window_attributes_reply_t, Free> attributes(
        xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, id), nullptr));
    if (!attributes) {
        m_window = 0;
        return;
    }
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
    xcb_change_window_attributes(x, id, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);
}

bool X11WindowCover::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_window == 0 || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by a client, so it is masked off before the type is
    // compared.
    if ((event->response_type & 0x7f) == XCB_VISIBILITY_NOTIFY) {
        const auto* visibility = static_cast<const xcb_visibility_notify_event_t*>(message);
        if (visibility->window == m_window) {
            setCovered(visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
        }
    }
    // Qt goes on with the event as it would without us.
    return false;
}

void X11WindowCover::setCovered(bool covered) {
    if (covered != m_covered) {
        m_covered = covered;
        emit coveredChanged();
    }
}

} // namespace kestrune
