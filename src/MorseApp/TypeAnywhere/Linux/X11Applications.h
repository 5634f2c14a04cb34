#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>

class QSocketNotifier;

namespace kestrune {

class X11WindowOwners;

// The desktop's news of applications starting and ending, as the X server sees it: a process's
// first top-level window appears, its last one goes. Each is named by the desktop file it was
// launched from (GIO_LAUNCHED_DESKTOP_FILE, read when its first window appears), empty when it
// was not launched from one. Watches on an X connection of its own, woken by the connection's
// descriptor; nothing polls. Main thread.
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

private:
    void take(xcb_window_t window, bool announce);
    void gone(xcb_window_t window);
    void drain();

    xcb_connection_t* m_x = nullptr;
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
