/*
 * Reads the trust state on a repeating one-shot timer and reports changes, and opens the settings
 * pages for granting it. Each poll arms the next, so polling starts with the first arm() or poll()
 * and then keeps itself going.
 */
#include "MorseApp/TypeAnywhere/PermissionMonitor.h"

#include <QPointer>

#include <utility>

namespace kestrune {

PermissionMonitor::PermissionMonitor(std::function<bool()> readTrust,
                                     std::unique_ptr<OneShotScheduler> scheduler, QObject* parent)
    : QObject(parent)
    , m_readTrust(readTrust ? std::move(readTrust) : [] { return false; })
    , m_scheduler(scheduler ? std::move(scheduler) : std::make_unique<TimerOneShot>()) {}

void PermissionMonitor::setTrusted(bool trusted) {
    if (trusted == m_isTrusted) {
        return;
    }
    m_isTrusted = trusted;
    emit isTrustedChanged(trusted);
}

void PermissionMonitor::arm() {
    // The guarded pointer turns null when the monitor is destroyed, so a late callback does
    // nothing.
    m_scheduler->schedule(m_isTrusted ? trustedInterval : untrustedInterval,
                          [self = QPointer<PermissionMonitor>(this)] {
                              if (self) {
                                  self->poll();
                              }
                          });
}

void PermissionMonitor::poll() {
    const bool now = m_readTrust();
    if (now == m_isTrusted) {
        if (now) {
            emit polledStillTrusted();
        }
    } else {
        // The state is updated first, so slots of polledChange already see the new isTrusted().
        setTrusted(now);
        emit polledChange(now);
    }
    // Armed last, so the interval follows the new state: after trust is lost the next poll comes
    // in 1 second, not 5.
    arm();
}

std::optional<QString> SettingsOpener::openAccessibility() const {
    // The flag is shared between copies and set before the request, so a nested call does not ask
    // again.
    if (!*asked) {
        *asked = true;
        if (requestTrust) {
            requestTrust();
        }
    }
    return openAt(settingsAddress);
}

std::optional<QString> SettingsOpener::openInputMonitoring() const {
    return openAt(inputMonitoringAddress);
}

std::optional<QString> SettingsOpener::openAt(const QString& address) const {
    if (!open || open(address)) {
        return std::nullopt;
    }
    return instructions;
}

} // namespace kestrune
