#pragma once

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace kestrune {

// Frees what xcb hands out (replies, events, errors).
struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbPointer = std::unique_ptr<T, XcbFree>;

// An X connection of its own on which XInput 2.1 is there: 2.1 delivers raw events on the root
// window even while another client holds a grab. Used by the key threads of the main window and
// of Type Anywhere. Owned by one thread at a time.
class XInputConnection {
public:
    XInputConnection() = default;
    ~XInputConnection();
    XInputConnection(const XInputConnection&) = delete;
    XInputConnection& operator=(const XInputConnection&) = delete;

    // Connects to `display` (the environment's when empty); empty when connected with XInput 2.1,
    // else why not.
    QString open(const QByteArray& display);

    xcb_connection_t* x() const { return m_x; }
    xcb_window_t root() const { return m_root; }
    // The XInput extension's major opcode: the `extension` of its generic events.
    std::uint8_t opcode() const { return m_opcode; }
    bool broken() const { return !m_x || xcb_connection_has_error(m_x); }

    // XInput's device numbers for all devices and for the master devices.
    static constexpr std::uint16_t allDevices = 0;
    static constexpr std::uint16_t allMasterDevices = 1;

    // Selects XInput 2 events of `device` on `window`; false when the server refused.
    bool select(xcb_window_t window, std::uint32_t mask,
                std::uint16_t device = allMasterDevices) const;

private:
    xcb_connection_t* m_x = nullptr;
    xcb_window_t m_root = 0;
    std::uint8_t m_opcode = 0;
};

} // namespace kestrune
