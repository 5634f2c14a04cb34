#pragma once

#include <functional>

class QObject;

namespace kestrune {

// Seconds of system uptime on the monotonic clock; key event times use the same clock.
using Clock = std::function<double()>;

// Ends a scheduled action before it runs. Calling it after the action ran, or twice, is harmless.
using Cancel = std::function<void()>;

// Runs an action once after a delay in seconds, on the thread that owns the scheduler.
using Scheduler = std::function<Cancel(double delay, std::function<void()> action)>;

// CLOCK_MONOTONIC in seconds. Any thread.
double monotonicSeconds();

// CLOCK_MONOTONIC in nanoseconds: the host time of scheduled audio. Any thread.
long long monotonicNanoseconds();

Clock monotonicClock();

// One-shot precise timers on the thread of `context`, which never fire before the delay has
// passed on the monotonic clock and die with `context`. Main thread.
Scheduler liveScheduler(QObject* context);

} // namespace kestrune
