/*
 * Finds out what the login session allows by asking the environment, the X server, D-Bus services
 * and /proc, and keeps no state between calls. isWayland() judges by the environment alone, while
 * probe() connects to the server and so can also recognise Xwayland where the variables say
 * nothing. opener() bundles callbacks that run after it has returned, which is why they capture
 * nothing. The D-Bus calls block their caller, each within a short limit.
 */
#include "MorseApp/TypeAnywhere/Linux/X11Session.h"

#include "MorseApp/Instrument/Linux/XInputConnection.h"
#include "MorseApp/TypeAnywhere/Linux/SessionReplies.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace kestrune {

namespace {

// Limits each blocking call; screenLocked() can make two and so wait up to 200 ms for replies.
constexpr int busTimeoutMs = 100;
// The settings "address" of a desktop whose accessibility settings we do not know: a note on
// how to turn it on.
constexpr char instructions[] = "instructions";

// Reads one property through the standard D-Bus Properties interface. An error, a timeout or an
// absent service gives none.
std::optional<QVariant> property(const QDBusConnection& bus, const QString& service,
                                 const QString& path, const QString& interface,
                                 const QString& name) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, busTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return std::nullopt;
    }
    return SessionReplies::propertyValue(reply.arguments());
}

} // namespace

QString X11Session::waylandWording() {
    return QStringLiteral(
        "Type Anywhere needs an X11 session. In a Wayland session no application may listen to "
        "the keyboard or type into other windows. Choose an X11 session (often called \"Xorg\") "
        "when you log in to use it.");
}

// Either sign is enough. An empty WAYLAND_DISPLAY counts as unset, and the session type must match
// exactly.
bool X11Session::isWayland(const QProcessEnvironment& environment) {
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
           environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QStringLiteral("wayland");
}

// Reports the first obstacle met: no usable connection, then no XTEST, then Xwayland.
std::optional<QString> X11Session::probe(const QByteArray& display) {
    XInputConnection connection;
    if (const QString failure = connection.open(display); !failure.isEmpty()) {
        return failure;
    }
    xcb_connection_t* x = connection.x();
    // This reply belongs to xcb's cache and must not be freed, unlike the one below, which the
    // caller owns.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(x, &xcb_test_id);
    if (!xtest || !xtest->present) {
        return QStringLiteral("the X server has no XTEST extension");
    }
    static constexpr char xwayland[] = "XWAYLAND";
    // sizeof counts the terminating zero, so 9 - 1 = 8 characters are sent. If the query gets no
    // reply, the server passes as an ordinary one.
    const XcbPointer<xcb_query_extension_reply_t> wayland(xcb_query_extension_reply(
        x, xcb_query_extension(x, sizeof xwayland - 1, xwayland), nullptr));
    if (wayland && wayland->present) {
        return QStringLiteral("the X server is Xwayland");
    }
    return std::nullopt;
}

void X11Session::enableAccessibility() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Set expects a D-Bus variant as its value; a bare bool would give the call the wrong
    // signature.
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
         << QVariant::fromValue(QDBusVariant(true));
    // The reply is dropped: where the service is missing nothing changes, and the caller is not
    // told.
    QDBusConnection::sessionBus().call(call, QDBus::Block, busTimeoutMs);
}

SettingsOpener X11Session::opener(const QProcessEnvironment& environment) {
    // The variable may hold a list, so it is searched, not compared: "ubuntu:GNOME" becomes
    // "UBUNTU:GNOME" and matches GNOME.
    const QString desktop = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).toUpper();
    SettingsOpener opener;
    opener.requestTrust = [] { enableAccessibility(); };
    if (desktop.contains(QStringLiteral("GNOME")) || desktop.contains(QStringLiteral("UNITY"))) {
        opener.settingsAddress = QStringLiteral("gnome-control-center universal-access");
    } else if (desktop.contains(QStringLiteral("KDE"))) {
        opener.settingsAddress = QStringLiteral("systemsettings kcm_access");
    } else {
        opener.settingsAddress = QString::fromLatin1(instructions);
    }
    // No input-monitoring pane here: its address stays empty and opens nothing.
    opener.open = [](const QString& address) {
        if (address.isEmpty()) {
            return true;
        }
        // The address is a command line: "systemsettings kcm_access" starts systemsettings with
        // the one argument kcm_access.
        QStringList words = address.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The instructions mark is no command and gives false before anything is started.
        // startDetached() takes `words` by reference, so it sees the list without its first word
        // in whatever order the arguments are evaluated.
        return address != QLatin1String(instructions) &&
               QProcess::startDetached(words.takeFirst(), words);
    };
    opener.instructions =
        QStringLiteral("Turn on your desktop's assistive technologies (accessibility) in its "
                       "settings, then come back. Kestrune has asked for the accessibility "
                       "bus already; applications started from now on show their focus.");
    return opener;
}

// The file shows the environment the process was started with. One that cannot be opened, as with
// another user's process, gives the same empty name as one without the entry.
QString X11Session::launchedFrom(std::int32_t process) {
    QFile environ(QStringLiteral("/proc/%1/environ").arg(process));
    if (!environ.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QByteArray& entry : environ.readAll().split('\0')) {
        if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE=")) {
            // The prefix is 26 characters long. From "/usr/share/applications/editor.desktop" the
            // last section is "editor.desktop", and without its 8-character ending the name is
            // "editor".
            const QString file = QString::fromUtf8(entry.mid(26));
            const QString name = file.section(QLatin1Char('/'), -1);
            return name.endsWith(QStringLiteral(".desktop")) ? name.chopped(8) : name;
        }
    }
    return {};
}

QStringList X11Session::runningApplications() {
    QStringList running;
    const QStringList processes =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : processes) {
        bool number = false;
        const int process = pid.toInt(&number);
        // /proc also holds directories that are no process, such as "sys"; only numbers pass.
        if (!number) {
            continue;
        }
        if (const QString name = launchedFrom(process); !name.isEmpty()) {
            running << name;
        }
    }
    // Child processes inherit the variable, so one application can turn up many times.
    running.removeDuplicates();
    return running;
}

bool X11Session::screenLocked() {
    // The path ending in "auto" lets logind pick the session itself, so no session id has to be
    // found first.
    const std::optional<QVariant> hint =
        property(QDBusConnection::systemBus(), QStringLiteral("org.freedesktop.login1"),
                 QStringLiteral("/org/freedesktop/login1/session/auto"),
                 QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("LockedHint"));
    if (SessionReplies::lockedHint(hint)) {
        return true;
    }
    // Asked only when the first source does not report a lock. An error or a timeout here counts
    // as not locked.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                       QStringLiteral("/org/freedesktop/ScreenSaver"),
                                       QStringLiteral("org.freedesktop.ScreenSaver"),
                                       QStringLiteral("GetActive")),
        QDBus::Block, busTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage &&
           SessionReplies::screenSaverActive(reply.arguments());
}

} // namespace kestrune
