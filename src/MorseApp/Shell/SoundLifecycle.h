#pragma once

#include "MorseAudio/EngineControl.h"
#include "MorseCore/Clock.h"
#include "MorseCore/Subscription.h"

#include <expected>
#include <functional>

namespace kestrune {

// Stops the audio engine while another application is in front and starts it again when this
// one comes back; offered as the engine to those that must never stop it while the application
// is in front. It never tears the engine down.
//
// The platform reports the application inactive for a moment while focus moves between its own
// windows (the main window to the settings window, a menu opening): a stop waits `stopDelay`
// and is dropped when the application is active again by then, and a start follows only a stop
// that ran. Main thread only.
class SoundLifecycle final : public EngineControl {
public:
    // How long the application must stay inactive before the engine stops, in seconds.
    static constexpr double stopDelay = 0.3;

    // Tells the receiver of every change of the application's activity (true: active) until
    // the subscription ends.
    using ActivitySource = std::function<Subscription(std::function<void(bool active)>)>;

    // The engine must outlive the lifecycle. Without a source or an activity test the
    // application's own are used.
    SoundLifecycle(EngineControl& engine, Scheduler schedule, ActivitySource source = {},
                   std::function<bool()> isActive = {});
    ~SoundLifecycle() override;
    SoundLifecycle(const SoundLifecycle&) = delete;
    SoundLifecycle& operator=(const SoundLifecycle&) = delete;

    // The application's state changes, through QGuiApplication::applicationStateChanged.
    static ActivitySource applicationActivity();
    static bool applicationIsActive();

    EngineControl& engine() const { return m_engine; }

    // As an engine: start() and startIfStopped() go to the engine; stop() stops it only while
    // the application is not active.
    std::expected<void, EngineError> start() override;
    void stop() override;
    void startIfStopped() override;

private:
    void activityChanged(bool active);
    void stopNow();

    EngineControl& m_engine;
    Scheduler m_schedule;
    std::function<bool()> m_isActive;
    Cancel m_cancelStop;
    bool m_stopped = false; // the engine was stopped for inactivity and not started since
    Subscription m_activity;
};

} // namespace kestrune
