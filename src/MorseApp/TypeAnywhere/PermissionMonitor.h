#pragma once

#include "MorseApp/TypeAnywhere/OneShotScheduler.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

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
    // A poll found the trust changed.
    void polledChange(bool trusted);
    // A poll found the process still trusted.
    void polledStillTrusted();

private:
    std::function<bool()> m_readTrust;
    std::unique_ptr<OneShotScheduler> m_scheduler;
    bool m_isTrusted = false;
};

// Asks the system to let Type Anywhere in and opens the settings where the user allows it. The
// request is made at most once for an opener and its copies; the settings open every time.
// Where they cannot open, the opener says how to allow access by hand, for the window that
// asked to show.
struct SettingsOpener {
    std::function<void()> requestTrust;
    // False when the settings at `address` could not be opened; an empty address opens nothing
    // and is no failure.
    std::function<bool(const QString& address)> open;
    QString settingsAddress;
    QString inputMonitoringAddress;
    std::shared_ptr<bool> asked = std::make_shared<bool>(false);
    // What to tell the user where the settings could not be opened; none: nothing.
    std::optional<QString> instructions = std::nullopt;

    // Each returns the instructions to show when the settings could not be opened.
    std::optional<QString> openAccessibility() const;
    std::optional<QString> openInputMonitoring() const;

private:
    std::optional<QString> openAt(const QString& address) const;
};

} // namespace kestrune
