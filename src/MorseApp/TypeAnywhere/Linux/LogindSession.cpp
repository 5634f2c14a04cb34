/*
 * Folds three flags, sleeping, locked and active, into the single answer of away(), and announces
 * that answer when it flips. The constructor subscribes to logind's signals and then reads the
 * session's present properties; from there the slots feed update(), which alone writes the flags.
 * The constructor's own read can already change the answer before anyone is connected to
 * awayChanged, so an owner has to ask away() once after construction.
 */
#include "MorseApp/TypeAnywhere/Linux/LogindSession.h"

#include "MorseApp/TypeAnywhere/AnywhereLog.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace kestrune {

namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Start-up waits on logind at most this long; after that only its signals are heard.
constexpr int busTimeoutMs = 200;

} // namespace

LogindSession::LogindSession(QDBusConnection bus, QString sessionId, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus)) {
    if (!m_bus.isConnected()) {
        return;
    }
    // Subscribed before the session is looked up, so sleep is still followed when GetSession fails
    // below.
    m_bus.connect(service, managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
                  SLOT(prepareForSleep(bool)));
    QDBusMessage call = QDBusMessage::createMethodCall(service, managerPath, managerInterface,
                                                       QStringLiteral("GetSession"));
    call << (sessionId.isEmpty() ? QStringLiteral("auto") : sessionId);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, busTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCInfo(anywhereLog, "no login session to follow: %s", qUtf8Printable(reply.errorMessage()));
        return;
    }
    m_sessionPath = reply.arguments().first().value<QDBusObjectPath>().path();
    if (m_sessionPath.isEmpty()) {
        return;
    }
    m_bus.connect(service, m_sessionPath, sessionInterface, QStringLiteral("Lock"), this,
                  SLOT(locked()));
    m_bus.connect(service, m_sessionPath, sessionInterface, QStringLiteral("Unlock"), this,
                  SLOT(unlocked()));
    m_bus.connect(service, m_sessionPath, propertiesInterface, QStringLiteral("PropertiesChanged"),
                  this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    // Read only after subscribing: a change in between then arrives as a signal, where the other
    // order could lose it.
    readProperties();
}

void LogindSession::readProperties() {
    QDBusMessage call = QDBusMessage::createMethodCall(service, m_sessionPath, propertiesInterface,
                                                       QStringLiteral("GetAll"));
    call << sessionInterface;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, busTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return;
    }
    take(qdbus_cast<QVariantMap>(reply.arguments().first()));
}

// Takes a partial map: a property that is absent keeps its present value, so a change carrying
// only Active=false leaves the lock as it was.
void LogindSession::take(const QVariantMap& properties) {
    bool locked = m_locked;
    bool active = m_active;
    if (const auto hint = properties.find(QStringLiteral("LockedHint")); hint != properties.end()) {
        locked = hint->toBool();
    }
    if (const auto now = properties.find(QStringLiteral("Active")); now != properties.end()) {
        active = now->toBool();
    }
    update(m_sleeping, locked, active);
}

void LogindSession::prepareForSleep(bool sleeping) {
    update(sleeping, m_locked, m_active);
}

// Leaves m_locked alone: being asked to lock is not yet being locked, and away() follows once
// LockedHint changes.
void LogindSession::locked() {
    emit lockRequested();
}

void LogindSession::unlocked() {
    update(m_sleeping, false, m_active);
}

void LogindSession::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                      const QStringList& invalidated) {
    // The signal is shared by every interface of the session object.
    if (interface != sessionInterface) {
        return;
    }
    take(changed);
    // Invalidated properties come by name without their value, so it has to be fetched.
    if (invalidated.contains(QStringLiteral("Active")) ||
        invalidated.contains(QStringLiteral("LockedHint"))) {
        readProperties();
    }
}

// Sets all three flags before comparing, so listeners see the finished state. Waking (sleeping
// true to false) while locked stays true keeps away() true and emits nothing.
void LogindSession::update(bool sleeping, bool locked, bool active) {
    const bool before = away();
    m_sleeping = sleeping;
    m_locked = locked;
    m_active = active;
    if (away() != before) {
        emit awayChanged(away());
    }
}

} // namespace kestrune
