#pragma once

#include "MorseApp/TypeAnywhere/PostLedger.h"
#include "MorseApp/TypeAnywhere/TapHandler.h"
#include "MorseApp/TypeAnywhere/TapInstalling.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kestrune {

// Type Anywhere's live key tap on X11: XInput 2 raw key and button events of the whole session,
// selected on the root window over an X connection of its own and read on the thread
// "kestrune.tap". Listens only; it never changes or swallows an event. Our own typing comes from
// the XTEST device and stands in the post ledger; such a key is ignored. Whether a press is
// keyed into one of our own windows is asked of the X server as it comes (the focus and the
// process of its window), not of the desktop's later notice. When the connection is
// lost the held keys are released, the run is broken, and the tap connects again.
//
// Made, installed and uninstalled on the main thread; the actions run on the tap's thread.
class X11EventTap final : public TapInstalling {
public:
    // How long the tap waits before it tries a lost connection again, in seconds.
    static constexpr double reconnectDelay = 0.2;

    // `display`: the environment's when empty. `trust` says whether the session lets us listen.
    X11EventTap(QByteArray display, std::shared_ptr<PostLedger> ledger, std::function<bool()> trust,
                Clock now = {});
    ~X11EventTap() override;
    X11EventTap(const X11EventTap&) = delete;
    X11EventTap& operator=(const X11EventTap&) = delete;

    TapStatus install(const TapGate::Config& config, DecisionAction onDecision,
                      std::function<void()> onReenabled) override;
    void update(const TapGate::Config& config) override;
    void uninstall() override;
    bool isInstalled() const override;
    bool ownAppActive() const override { return m_handler.ownAppActive(); }
    void setOwnAppActive(bool active) override { m_handler.setOwnAppActive(active); }
    void setOwnWindowTakesKeys(bool takes) override { m_handler.setOwnWindowTakesKeys(takes); }
    void onThreadStarted(std::function<void(pid_t thread)> started) override;

    const TapHandler& handler() const { return m_handler; }
    // Why the last install gave no tap; empty when it gave one.
    QString failure() const;
    // Connections made since install, the first included. Any thread.
    int connections() const { return m_connections.load(); }

private:
    struct Session;

    void run(std::unique_ptr<Session> session);
    std::unique_ptr<Session> connect(QString& failure) const;

    QByteArray m_display;
    std::shared_ptr<PostLedger> m_ledger;
    std::function<bool()> m_trust;
    Clock m_now;
    // The handler claims nothing itself: a key is ours only when it also came from XTEST.
    TapHandler m_handler;

    mutable std::mutex m_lifeMutex;
    std::thread m_thread;
    int m_stopFd = -1;
    QString m_failure;
    std::function<void(pid_t)> m_threadStarted;
    std::atomic<int> m_connections{0};
    std::int32_t m_ownPid = 0;
};

} // namespace kestrune
