#pragma once

#include "MorseApp/TypeAnywhere/OneShotScheduler.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kestrune {

// Polls whether the session lets Type Anywhere listen and type, as no notice says when that
// changes: every second while not, every five seconds while it does. Main thread.
class PermissionMonitor final : public QObject {
    Q_OBJECT

public:
    static constexpr double untrustedInterval = 1.0;
    static constexpr double trustedInterval = 5.0;

    // Without a scheduler, a timer of its own is used.
    PermissionMonitor(std::function<bool()> readTrust, std::unique_ptr<OneShotScheduler> scheduler,
                      QObject* parent = nullptr);

    // Called when a poll finds the trust changed.
    std::function<void(bool trusted)> onChange;
    // Called when a poll finds the process still trusted.
    std::function<void()> onStillTrusted;

    bool isTrusted() const { return m_isTrusted; }
    // Set by the controller from the trust reader before the first poll.
    void setTrusted(bool trusted);
    bool readTrust() const { return m_readTrust(); }

    OneShotScheduler& scheduler() { return *m_scheduler; }
    // Schedules the next poll.
    void arm();
    void poll();

signals:
    void isTrustedChanged(bool trusted);

private:
    std::function<bool()> m_readTrust;
    std::unique_ptr<OneShotScheduler> m_scheduler;
    bool m_isTrusted = false;
};

// Asks the system to let Type Anywhere in and opens the settings where the user allows it. The
// request is made at most once for an opener and its copies; the settings open every time.
struct SettingsOpener {
    std::function<void()> requestTrust;
    std::function<void(const QString& address)> open;
    QString settingsAddress;
    QString inputMonitoringAddress;
    std::shared_ptr<bool> asked = std::make_shared<bool>(false);

    void openAccessibility() const;
    void openInputMonitoring() const;
};

} // namespace kestrune
