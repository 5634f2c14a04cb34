#pragma once

#include "MorseCore/Clock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kestrune::test {

// Virtual uptime that moves only when a test advances it. Atomic, since a controller's paddle
// keyer reads it on its own thread while the test moves it.
class FakeClock {
public:
    explicit FakeClock(double start = 0)
        : m_now(std::make_shared<std::atomic<double>>(start)) {}

    double now() const { return m_now->load(); }
    void set(double time) { m_now->store(time); }
    void advance(double seconds) { m_now->fetch_add(seconds); }

    // A clock that reads this one; it stays valid after the FakeClock is gone.
    Clock clock() const {
        return [now = m_now] { return now->load(); };
    }

private:
    std::shared_ptr<std::atomic<double>> m_now;
};

// A scheduler on virtual time: actions run only from advance() or runDue(), in the order of
// their due time and, for equal times, of scheduling. Actions may schedule and cancel others.
class FakeScheduler {
public:
    explicit FakeScheduler(FakeClock& clock)
        : m_clock(clock) {}

    Scheduler scheduler();

    // Moves the clock forward by `seconds`, stopping at each due action to run it.
    void advance(double seconds);
    // Moves to an absolute time.
    void advanceTo(double time);
    // Runs what is due now without moving the clock.
    void runDue() { advanceTo(m_clock.now()); }

    std::size_t pending() const { return m_state->actions.size(); }
    // The due time of the next action, or infinity when nothing is pending.
    double nextDue() const;
    // Delays passed to the scheduler, in the order asked.
    const std::vector<double>& requestedDelays() const { return m_state->delays; }

private:
    struct State {
        std::map<std::pair<double, std::uint64_t>, std::function<void()>> actions;
        std::uint64_t sequence = 0;
        std::vector<double> delays;
    };

    FakeClock& m_clock;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace kestrune::test
