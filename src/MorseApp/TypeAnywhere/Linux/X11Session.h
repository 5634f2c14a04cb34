#pragma once

#include "MorseApp/TypeAnywhere/PermissionMonitor.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace kestrune {

// What this login session lets Type Anywhere do. X11 has no per-application consent: an X11
// session whose server offers XTEST and XInput 2.1 lets any client listen and type. A Wayland
// session lets no ordinary client do either, its X server (Xwayland) included. Main thread.
struct X11Session {
    // Why Type Anywhere cannot act in a Wayland session.
    static QString waylandWording();

    // The session is a Wayland session, by its environment.
    static bool isWayland(const QProcessEnvironment& environment);
    // Why the X server on `display` cannot carry Type Anywhere; none when it can.
    static std::optional<QString> probe(const QByteArray& display);

    // Asks for the desktop's accessibility bus once, then opens the desktop's accessibility
    // settings (GNOME, KDE), else shows how to turn it on. There is no input-monitoring pane.
    static SettingsOpener opener(const QProcessEnvironment& environment);
    // Turns the accessibility bus on for the session: applications then offer their focus.
    static void enableAccessibility();

    // The desktop files of the running applications that say so in their environment.
    static QStringList runningApplications();
    // The desktop file `process` was launched from, by its environment; empty when none.
    static QString launchedFrom(std::int32_t process);
    // A screen lock is showing: what is typed would go to the lock's password field.
    static bool screenLocked();
};

} // namespace kestrune
