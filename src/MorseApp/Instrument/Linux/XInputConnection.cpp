#include "MorseApp/Instrument/Linux/XInputConnection.h"

#include <xcb/xinput.h>

namespace kestrune {

XInputConnection::~XInputConnection() {
    if (m_x) {
        xcb_disconnect(m_x);
    }
}

QString XInputConnection::open(const QByteArray& display) {
    m_x = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(m_x)) {
        return QStringLiteral("no connection to the X server");
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data->root;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_x, &xcb_input_id);
    if (!extension || !extension->present) {
        return QStringLiteral("the X server has no XInput extension");
    }
    m_opcode = extension->major_opcode;
    const XcbPointer<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(m_x, xcb_input_xi_query_version(m_x, 2, 2), nullptr));
    if (!version || version->major_version < 2 ||
        (version->major_version == 2 && version->minor_version < 1)) {
        return QStringLiteral("the X server has no XInput 2.1");
    }
    return {};
}

bool XInputConnection::select(xcb_window_t window, std::uint32_t mask, std::uint16_t device) const {
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{device, 1}, mask};
    const XcbPointer<xcb_generic_error_t> error(xcb_request_check(
        m_x, xcb_input_xi_select_events_checked(m_x, window, 1, &selection.head)));
    return !error;
}

} // namespace kestrune
