#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kestrune {

// Whether this login session is here to be typed into, as logind tells it on the system bus:
// away while the machine prepares to sleep (PrepareForSleep(true)) until it wakes, while the
// session is locked (LockedHint) and while another session is in front (its Active property
// false). The session's Lock signal asks the screen locker to lock: it interrupts at once, and
// the lock then shows in LockedHint (a locker that sets no hint is still seen by the typing's
// secure-input check). Without logind, or outside a session, it stays here. Main thread.
class LogindSession final : public QObject {
    Q_OBJECT

public:
    // `bus`: the system bus in the application, a bus of the test's own in tests. `sessionId`:
    // this process's session (XDG_SESSION_ID), else logind's "auto", the caller's own.
    explicit LogindSession(QDBusConnection bus, QString sessionId = QString(),
                           QObject* parent = nullptr);

    bool away() const { return m_sleeping || m_locked || !m_active; }
    // The session's object, empty when logind did not name one.
    const QString& sessionPath() const { return m_sessionPath; }

signals:
    void awayChanged(bool away);
    // The session was asked to lock.
    void lockRequested();

private slots:
    void prepareForSleep(bool sleeping);
    void locked();
    void unlocked();
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    void readProperties();
    void take(const QVariantMap& properties);
    void update(bool sleeping, bool locked, bool active);

    QDBusConnection m_bus;
    QString m_sessionPath;
    bool m_sleeping = false;
    bool m_locked = false;
    bool m_active = true;
};

} // namespace kestrune
