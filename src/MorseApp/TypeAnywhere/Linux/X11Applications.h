#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace kestrune {

class X11WindowOwners;

// The desktop's news of applications starting and ending, as the X server sees it: a process's
// first top-level window appears, its last one goes. Each is named by the desktop file it was
// launched from (GIO_LAUNCHED_DESKTOP_FILE, read when its first window appears), empty when it
// was not launched from one. Also each change of the window in front, as the window manager
// sets _NET_ACTIVE_WINDOW on the root window, named by its process. Watches on an X connection
// of its own, woken by the connection's descriptor; nothing polls. Main thread.
class X11Applications final : public QObject {
    Q_OBJECT

public:
    // `display`: the environment's when empty.
    explicit X11Applications(QByteArray display, QObject* parent = nullptr);
    ~X11Applications() override;

    bool watching() const { return m_notifier != nullptr; }

signals:
    void launched(const QString& identifier);
    void terminated(const QString& identifier);
    // Another window came to the front: its process, none when no window is in front or its
    // owner cannot be told.
    void activated(std::optional<std::int32_t> process);

private:
    void take(xcb_window_t window, bool announce);
    void gone(xcb_window_t window);
    xcb_window_t activeWindow() const;
    void activeWindowChanged();
    void drain();

    xcb_connection_t* m_x = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_activeWindow = XCB_NONE;
    // The window last seen in front: a window manager may set the same one again.
    std::optional<xcb_window_t> m_front;
    std::unique_ptr<X11WindowOwners> m_owners;
    QSocketNotifier* m_notifier = nullptr;
    std::map<xcb_window_t, std::int32_t> m_windows;
    struct Process {
        int windows = 0;
        QString identifier;
    };
    std::map<std::int32_t, Process> m_processes;
};

} // namespace kestrune
