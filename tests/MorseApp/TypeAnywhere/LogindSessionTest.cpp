/*
 * Checks that session changes reported over D-Bus stop Type Anywhere from typing and break the
 * letter being keyed. LogindBus starts a private dbus-daemon, puts LogindStandIn on it under
 * logind's name and sends the signals; LogindSession reaches it over a second connection, and
 * wire() passes its signals to the controller in AnywhereRig. Signals cross processes in real time
 * while keying runs on virtual time, so the tests wait for each change to arrive before keying on.
 */
#include "MorseApp/TypeAnywhere/Linux/LogindSession.h"

#include "AnywhereRig.h"
#include "MorseApp/Support/Waiting.h"
#include "Support/ChildProcess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

namespace kestrune {
namespace {

using test::AnywhereRig;
using test::drainMainQueue;
using test::unit;

const QString login = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/c7");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// logind as far as the application asks it: the manager's GetSession and the session's Active
// and LockedHint properties. Answers on a thread of its own, as logind answers from its process.
class LogindStandIn final : public QDBusVirtualObject {
public:
    std::atomic<bool> active{true};
    std::atomic<bool> lockedHint{false};

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QDBusConnection bus(connection);
        // The session id in the call is not looked at: whatever id is asked for, the answer is
        // sessionPath.
        if (message.member() == QStringLiteral("GetSession")) {
            bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(sessionPath))));
            return true;
        }
        if (message.member() == QStringLiteral("GetAll") && message.path() == sessionPath) {
            // A QVariantMap travels as a{sv}, the type a GetAll reply must have.
            bus.send(message.createReply(QVariant(properties())));
            return true;
        }
        return false;
    }
    QVariantMap properties() const {
        return {{QStringLiteral("Active"), active.load()},
                {QStringLiteral("LockedHint"), lockedHint.load()}};
    }
};

// A bus of the test's own with the stand-in on it as logind.
class LogindBus {
public:
    LogindBus() {
        if (!m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"})) {
            return;
        }
        std::string line;
        // Reading ends at the newline after the address, when the daemon stops writing, or after 5
        // s, so a daemon that fails to come up cannot hang the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (line.find('\n') == std::string::npos && m_daemon.writing() &&
               std::chrono::steady_clock::now() < deadline) {
            line += m_daemon.read(0.1);
        }
        m_address = QString::fromStdString(line.substr(0, line.find('\n')));
        m_thread.start();
        m_standIn.moveToThread(&m_thread);
        m_service = QDBusConnection::connectToBus(m_address, QStringLiteral("logind-stand-in"));
        // The first failure skips the rest and leaves ready() false. Both paths are registered
        // because a virtual object by default answers for its exact path and not for those below
        // it.
        m_ready = m_service.registerService(login) &&
                  m_service.registerVirtualObject(managerPath, &m_standIn) &&
                  m_service.registerVirtualObject(sessionPath, &m_standIn);
    }
    ~LogindBus() {
        m_service.unregisterObject(managerPath);
        m_service.unregisterObject(sessionPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("logind-stand-in"));
        QDBusConnection::disconnectFromBus(QStringLiteral("logind-app"));
        m_thread.quit();
        if (!m_thread.wait(QDeadlineTimer(10000))) {
            ADD_FAILURE() << "the stand-in's thread did not end within 10 s of quit";
            m_thread.terminate();
            m_thread.wait(QDeadlineTimer(10000));
        }
    }

    bool ready() const { return m_ready; }
    // The application's own connection to this bus.
    QDBusConnection application() const {
        // Asking again returns the same connection, since connectToBus reuses one already open
        // under that name.
        return QDBusConnection::connectToBus(m_address, QStringLiteral("logind-app"));
    }
    LogindStandIn& standIn() { return m_standIn; }

    void signal(const QString& path, const QString& interface, const QString& name,
                const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createSignal(path, interface, name);
        message.setArguments(arguments);
        m_service.send(message);
    }
    void prepareForSleep(bool sleeping) {
        signal(managerPath, QStringLiteral("org.freedesktop.login1.Manager"),
               QStringLiteral("PrepareForSleep"), {sleeping});
    }
    void sessionSignal(const QString& name) { signal(sessionPath, sessionInterface, name, {}); }
    void changed() {
        signal(sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
               QStringLiteral("PropertiesChanged"),
               {sessionInterface, m_standIn.properties(), QStringList()});
    }

private:
    test::ChildProcess m_daemon;
    QString m_address;
    QThread m_thread;
    LogindStandIn m_standIn;
    QDBusConnection m_service{QString()};
    bool m_ready = false;
};

// Wired as the application wires them.
void wire(LogindSession& session, AnywhereController& controller) {
    // With the controller as context object, the connection ends when it is destroyed and the
    // captured reference is not used after that.
    QObject::connect(&session, &LogindSession::awayChanged, &controller,
                     [&controller](bool away) { controller.setSessionAway(away); });
    QObject::connect(&session, &LogindSession::lockRequested, &controller,
                     [&controller] { controller.sessionInterrupted(); });
}

// Asleep, locked, or another user's session in front: logind says so, the run keyed so far ends,
// nothing is typed meanwhile, and typing goes on once the session is back.
TEST(LogindSession, SleepALockAndASessionSwitchEachEndTheRunAndTypeNothingMeanwhile) {
    struct Case {
        const char* name;
        std::function<void(LogindBus&)> leave;
        std::function<void(LogindBus&)> comeBack;
    };
    const Case cases[] = {
        {"the machine sleeps", [](LogindBus& bus) { bus.prepareForSleep(true); },
         [](LogindBus& bus) { bus.prepareForSleep(false); }},
        {"the screen is locked",
         [](LogindBus& bus) {
             bus.standIn().lockedHint = true;
             bus.changed();
         },
         [](LogindBus& bus) {
             bus.standIn().lockedHint = false;
             bus.changed();
         }},
        {"another session is in front",
         [](LogindBus& bus) {
             bus.standIn().active = false;
             bus.changed();
         },
         [](LogindBus& bus) {
             bus.standIn().active = true;
             bus.changed();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogindBus bus;
        ASSERT_TRUE(bus.ready()) << "no bus of our own (scripts/setup installs dbus-daemon)";
        AnywhereRig rig;
        LogindSession session(bus.application(), QStringLiteral("c7"));
        ASSERT_EQ(session.sessionPath(), sessionPath);
        ASSERT_FALSE(session.away());
        wire(session, *rig.controller);

        // Two dits, ending three units after 101. The next press comes one unit later, so an
        // unbroken run would go on as the same letter.
        double t = rig.key(101, {1, 1});
        c.leave(bus);
        ASSERT_TRUE(test::waitUntil([&] { return rig.controller->sessionAway(); }));
        // The rest of the letter, and one whole one, while away.
        t = rig.letter(t + unit, {1, 1});
        t = rig.letter(t, {1, 1, 1, 1});
        EXPECT_EQ(rig.sink->typed, "");

        c.comeBack(bus);
        ASSERT_TRUE(test::waitUntil([&] { return !rig.controller->sessionAway(); }));
        // An H was also keyed while away, so a single H in the result shows that it was dropped
        // rather than held back and typed now.
        rig.letter(t + 1, {1, 1, 1, 1});
        EXPECT_EQ(rig.sink->typed, "H");
    }
}

// A session locked or switched away before we start is away from the start; the Lock signal
// alone ends the run keyed so far.
TEST(LogindSession, TakesTheSessionAsItIsAndALockRequestBreaksTheRun) {
    LogindBus bus;
    ASSERT_TRUE(bus.ready()) << "no bus of our own (scripts/setup installs dbus-daemon)";
    bus.standIn().lockedHint = true;
    {
        LogindSession session(bus.application(), QStringLiteral("c7"));
        EXPECT_TRUE(session.away());
    }
    // No change signal is sent: the session built below has to read the new value for itself.
    bus.standIn().lockedHint = false;

    AnywhereRig rig;
    LogindSession session(bus.application(), QStringLiteral("c7"));
    EXPECT_FALSE(session.away());
    wire(session, *rig.controller);
    bool requested = false;
    // Connected after wire(), and Qt calls slots in connection order, so once requested is true
    // the controller has been told as well.
    QObject::connect(&session, &LogindSession::lockRequested, [&requested] { requested = true; });
    const double t = rig.key(101, {1, 1});
    bus.sessionSignal(QStringLiteral("Lock"));
    ASSERT_TRUE(test::waitUntil([&] { return requested; }));
    drainMainQueue();
    // Keyed one unit after the earlier dits: joined, the four would make H, and if the first two
    // had been typed by themselves the result would be "II".
    rig.letter(t + unit, {1, 1});
    // The two dits before the request are not joined to the two after it.
    EXPECT_EQ(rig.sink->typed, "I");
}

} // namespace
} // namespace kestrune
