#pragma once

#include "MorseApp/Support/OwnXServer.h"
#include "Support/ChildProcess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryDir>

#include <chrono>
#include <string>

namespace kestrune::test {

// A session bus of the tests' own, with the desktop's services to start on demand (the
// accessibility bus among them); one for the whole process, as AT-SPI connects once.
class SessionBus {
public:
    static SessionBus& shared() {
        static SessionBus bus;
        return bus;
    }
    const std::string& address() const { return m_address; }
    // The accessibility bus this session bus starts (both the reader and the receiver find it
    // through the session bus).
    const std::string& accessibilityAddress() const { return m_accessibility; }

private:
    SessionBus() {
        // The accessibility bus's launcher keeps its socket in the runtime folder and announces
        // the bus on the display it is given, and its registry needs a display all along:
        // neither may be another test's, nor one that a test stops.
        if (!m_runtime.isValid() || m_registryServer.display().isEmpty() ||
            !m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"},
                            {{"XDG_RUNTIME_DIR", m_runtime.path().toStdString()},
                             {"DISPLAY", m_registryServer.display().toStdString()}})) {
            return;
        }
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (line.find('\n') == std::string::npos && m_daemon.writing() &&
               std::chrono::steady_clock::now() < deadline) {
            line += m_daemon.read(0.1);
        }
        m_address = line.substr(0, line.find('\n'));
        QDBusConnection bus = QDBusConnection::connectToBus(
            QString::fromStdString(m_address), QStringLiteral("kestrune-anywhere-test"));
        const QDBusMessage reply =
            bus.call(QDBusMessage::createMethodCall(
                         QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                         QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                     QDBus::Block, 10000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            m_accessibility = reply.arguments().first().toString().toStdString();
        }
    }

    QTemporaryDir m_runtime;
    OwnXServer m_registryServer;
    ChildProcess m_daemon;
    std::string m_address;
    std::string m_accessibility;
};

} // namespace kestrune::test
