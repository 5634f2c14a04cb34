/*
 * Counts the known windows of each process and turns the first and last of them into launched and
 * terminated. Construction selects events on the root window, records the windows already there
 * without announcing them, and then hands the connection's descriptor to a notifier. From then on
 * drain() sorts the events to take(), gone() and activeWindowChanged(). m_windows remembers which
 * process a window was counted for, so its end can be booked without asking the server about a
 * window that no longer exists.
 */
#include "MorseApp/TypeAnywhere/Linux/X11Applications.h"

#include "MorseApp/Instrument/Linux/XInputConnection.h"
#include "MorseApp/TypeAnywhere/Linux/X11Session.h"
#include "MorseApp/TypeAnywhere/Linux/X11WindowOwners.h"

#include <QSocketNotifier>

namespace kestrune {

X11Applications::X11Applications(QByteArray display, QObject* parent)
    : QObject(parent) {
    m_x = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(m_x)) {
        // Without a connection there is no notifier, so watching() is false. The failed connection
        // object still has to be released by the destructor.
        return;
    }
    m_owners = std::make_unique<X11WindowOwners>(m_x);
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    const char name[] = "_NET_ACTIVE_WINDOW";
    const XcbPointer<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, sizeof name - 1, name), nullptr));
    m_activeWindow = atom ? atom->atom : XCB_NONE;
    // Substructure events report top-level windows being created and destroyed, property events a
    // new _NET_ACTIVE_WINDOW.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_x, m_root, XCB_CW_EVENT_MASK, &mask);
    // The window in front now is no news; only a change is.
    m_front = activeWindow();
    // The windows there before us: their ends are news too.
    const XcbPointer<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_x, xcb_query_tree(m_x, m_root), nullptr));
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            take(children[i], false);
        }
    }
    xcb_flush(m_x);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_x), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11Applications::drain);
}

X11Applications::~X11Applications() {
    // The notifier goes before the connection, whose descriptor it watches and which disconnecting
    // closes.
    delete m_notifier;
    m_owners.reset();
    if (m_x) {
        xcb_disconnect(m_x);
    }
}

void X11Applications::take(xcb_window_t window, bool announce) {
    if (m_windows.contains(window)) {
        return;
    }
    const std::optional<std::int32_t> process = m_owners->processOf(window);
    if (!process) {
        return;
    }
    // Its end reaches us wherever a window manager puts it.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_x, window, XCB_CW_EVENT_MASK, &mask);
    m_windows[window] = *process;
    Process& owner = m_processes[*process];
    // Two windows of one process count 1, then 2, and only the first is news. The identifier is
    // kept because the process may have ended by the time terminated needs it.
    if (owner.windows++ == 0) {
        owner.identifier = X11Session::launchedFrom(*process);
        if (announce) {
            emit launched(owner.identifier);
        }
    }
}

// One end can be reported twice, through the root and through the window itself; the second finds
// no entry, so the count drops only once.
void X11Applications::gone(xcb_window_t window) {
    const auto found = m_windows.find(window);
    if (found == m_windows.end()) {
        return;
    }
    const std::int32_t process = found->second;
    m_windows.erase(found);
    const auto owner = m_processes.find(process);
    if (owner != m_processes.end() && --owner->second.windows == 0) {
        const QString identifier = owner->second.identifier;
        m_processes.erase(owner);
        emit terminated(identifier);
    }
}

xcb_window_t X11Applications::activeWindow() const {
    const XcbPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_x, xcb_get_property(m_x, 0, m_root, m_activeWindow, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // A missing property or one of another shape counts as no window in front; one window id is 32
    // bits, or 4 bytes.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
        return XCB_NONE;
    }
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

void X11Applications::activeWindowChanged() {
    const xcb_window_t window = activeWindow();
    if (m_front == window) {
        return;
    }
    m_front = window;
    emit activated(window == XCB_NONE ? std::nullopt : m_owners->processOf(window));
}

void X11Applications::drain() {
    // Empties the queue each time: events xcb has already read from the socket would not wake the
    // notifier again.
    while (xcb_generic_event_t* raw = xcb_poll_for_event(m_x)) {
        const XcbPointer<xcb_generic_event_t> event(raw);
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        switch (event->response_type & 0x7F) {
        case XCB_CREATE_NOTIFY:
            take(reinterpret_cast<const xcb_create_notify_event_t*>(raw)->window, true);
            break;
        case XCB_DESTROY_NOTIFY:
            gone(reinterpret_cast<const xcb_destroy_notify_event_t*>(raw)->window);
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(raw);
            if (property->window == m_root && property->atom == m_activeWindow &&
                m_activeWindow != XCB_NONE) {
                activeWindowChanged();
            }
            break;
        }
        default:
            break;
        }
    }
    // Sends the event selections take() may have left in the output buffer.
    xcb_flush(m_x);
    if (xcb_connection_has_error(m_x)) {
        // The display is gone; so is every news of it.
        delete m_notifier;
        m_notifier = nullptr;
    }
}

} // namespace kestrune
