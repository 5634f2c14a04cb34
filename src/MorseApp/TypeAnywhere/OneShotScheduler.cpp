/*
 * Runs one delayed action at a time, either through an injected scheduler or through a QTimer. In
 * both classes arming first cancels what was pending, and the pending mark is cleared before the
 * action runs, so the action may arm the next one.
 */
#include "MorseApp/TypeAnywhere/OneShotScheduler.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kestrune {

namespace {

// NaN needs its own test: std::max(NaN, 0.0) returns NaN, because every comparison with it is
// false.
double nonNegative(double delay) {
    return std::isnan(delay) ? 0.0 : std::max(delay, 0.0);
}

} // namespace

ScheduledOneShot::ScheduledOneShot(Scheduler schedule)
    : m_schedule(std::move(schedule)) {}

ScheduledOneShot::~ScheduledOneShot() {
    cancel();
}

void ScheduledOneShot::schedule(double delay, std::function<void()> action) {
    cancel();
    // The callback holds the state only weakly, so one that fires after this object has gone does
    // nothing.
    const std::weak_ptr<State> weak = m_state;
    m_state->cancelPending = m_schedule(nonNegative(delay), [weak, action = std::move(action)] {
        const auto state = weak.lock();
        if (!state) {
            return;
        }
        state->cancelPending = nullptr;
        action();
    });
}

void ScheduledOneShot::cancel() {
    // Emptied before the call, so the same cancel function cannot run twice.
    if (auto pending = std::exchange(m_state->cancelPending, nullptr)) {
        pending();
    }
}

TimerOneShot::TimerOneShot(double tolerance)
    : m_tolerance(tolerance) {}

TimerOneShot::~TimerOneShot() = default;

void TimerOneShot::schedule(double delay, std::function<void()> action) {
    cancel();
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(m_tolerance > 0 ? Qt::CoarseTimer : Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(),
                     [this, action = std::move(action)] {
                         // The timer is let go before the action runs, which may arm a new
                         // one; it is deleted later because this call belongs to it.
                         m_timer.release()->deleteLater();
                         action();
                     });
    // Rounded up so the timer is not set short: 0.0004 s becomes 1 ms, not 0.
    timer->start(static_cast<int>(std::ceil(nonNegative(delay) * 1000.0)));
    m_timer = std::move(timer);
}

void TimerOneShot::cancel() {
    m_timer.reset();
}

bool TimerOneShot::isArmed() const {
    return m_timer != nullptr;
}

} // namespace kestrune
