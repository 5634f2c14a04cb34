#pragma once

#include "MorseCore/Clock.h"

#include <QObject>

#include <functional>
#include <memory>

class QTimer;

namespace kestrune {

// A single timer that can be armed again; arming it cancels what was pending. Main thread.
class OneShotScheduler {
public:
    virtual ~OneShotScheduler() = default;
    // A negative delay counts as 0.
    virtual void schedule(double delay, std::function<void()> action) = 0;
    virtual void cancel() = 0;
    virtual bool isArmed() const = 0;
};

// Over an injected scheduler (the run loop's, or a test's virtual one).
class ScheduledOneShot final : public OneShotScheduler {
public:
    explicit ScheduledOneShot(Scheduler schedule);
    ~ScheduledOneShot() override;

    void schedule(double delay, std::function<void()> action) override;
    void cancel() override;
    bool isArmed() const override { return static_cast<bool>(m_state->cancelPending); }

private:
    struct State {
        Cancel cancelPending;
    };

    Scheduler m_schedule;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Over a timer of its own on the main thread, which may fire up to `tolerance` late (a coarse
// timer lets the system bundle wake-ups).
class TimerOneShot final : public OneShotScheduler {
public:
    explicit TimerOneShot(double tolerance = 0.5);
    ~TimerOneShot() override;

    void schedule(double delay, std::function<void()> action) override;
    void cancel() override;
    bool isArmed() const override;

private:
    double m_tolerance;
    std::unique_ptr<QTimer> m_timer;
};

} // namespace kestrune
