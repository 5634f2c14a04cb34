#pragma once

#include "MorseCore/TapGate.h"

#include <functional>

#include <sys/types.h>

namespace kestrune {

// The outcome of installing the key tap.
enum class TapStatus {
    started,
    notTrusted, // the session does not let us listen (no X11 session, say)
    notCreated, // the display server gave no tap
};

// The session-wide key tap as the Type Anywhere controller sees it. Main thread.
class TapInstalling {
public:
    // A gate decision with its time in seconds of uptime; called on the tap's thread.
    using DecisionAction = std::function<void(const TapGate::Decision&, double at)>;

    virtual ~TapInstalling() = default;

    // Starts the tap, or, when it runs already, takes the new config and actions and keeps the
    // held keys. `onReenabled` is called on the tap's thread after the tap had to be restarted.
    virtual TapStatus install(const TapGate::Config& config, DecisionAction onDecision,
                              std::function<void()> onReenabled) = 0;
    // A new config for the running gate; the held keys stay.
    virtual void update(const TapGate::Config& config) = 0;
    // Returns once the tap's thread no longer calls the actions: they may then be let go.
    virtual void uninstall() = 0;
    virtual bool isInstalled() const = 0;
    // The application itself is in front: the gate then decides nothing new.
    virtual bool ownAppActive() const = 0;
    virtual void setOwnAppActive(bool active) = 0;
    // One of our own windows takes the keys (the try field): the tap then keys them although
    // the focus is ours. A tap that finds the focus's owner itself asks this of its presses.
    virtual void setOwnWindowTakesKeys(bool) {}
    // Hears the id of each thread the tap starts, on that thread, as it starts: a thread that
    // sounds the key, which its owner raises as the main instrument's keying threads. Set
    // before the first install.
    virtual void onThreadStarted(std::function<void(pid_t thread)>) {}
};

// A tap that never starts, for launches in which Type Anywhere must not act.
class InertTap final : public TapInstalling {
public:
    TapStatus install(const TapGate::Config&, DecisionAction, std::function<void()>) override {
        return TapStatus::notTrusted;
    }
    void update(const TapGate::Config&) override {}
    void uninstall() override {}
    bool isInstalled() const override { return false; }
    bool ownAppActive() const override { return m_ownAppActive; }
    void setOwnAppActive(bool active) override { m_ownAppActive = active; }

private:
    bool m_ownAppActive = false;
};

} // namespace kestrune
