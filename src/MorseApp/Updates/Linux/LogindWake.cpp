/*
 * The constructor makes the subscription and records whether it took; the slot then passes on just
 * the waking half.
 */
#include "MorseApp/Updates/Linux/LogindWake.h"

#include <QDBusConnection>

namespace kestrune {

LogindWake::LogindWake(QObject* parent)
    : QObject(parent) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        return;
    }
    m_listening = bus.connect(QStringLiteral("org.freedesktop.login1"),
                              QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"),
                              QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void LogindWake::prepareForSleep(bool sleeping) {
    // logind sends the signal with true before a sleep and false after it.
    if (!sleeping) {
        emit woke();
    }
}

} // namespace kestrune
