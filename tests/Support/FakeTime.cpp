/*
 * Queues actions in a map sorted by due time and runs them as the virtual clock is moved. The
 * returned scheduler and its cancel functions hold the state weakly, so after the FakeScheduler is
 * gone they do nothing.
 */
#include "Support/FakeTime.h"

#include <limits>

namespace kestrune::test {

Scheduler FakeScheduler::scheduler() {
    std::weak_ptr<State> weak = m_state;
    FakeClock clock = m_clock;
    return [weak, clock](double delay, std::function<void()> action) -> Cancel {
        auto state = weak.lock();
        if (!state) {
            return [] {};
        }
        state->delays.push_back(delay);
        // A negative delay counts as 0: asked at time 5 with -1, the action is due at 5. The
        // sequence number keeps equal times in order.
        const auto key = std::make_pair(clock.now() + (delay > 0 ? delay : 0.0), state->sequence++);
        state->actions.emplace(key, std::move(action));
        return [weak, key] {
            if (auto alive = weak.lock()) {
                alive->actions.erase(key);
            }
        };
    };
}

void FakeScheduler::advance(double seconds) {
    advanceTo(m_clock.now() + seconds);
}

void FakeScheduler::advanceTo(double time) {
    // The first entry is looked up afresh on each pass, because an action may add or cancel
    // others.
    while (!m_state->actions.empty()) {
        auto first = m_state->actions.begin();
        if (first->first.first > time) {
            break;
        }
        if (first->first.first > m_clock.now()) {
            m_clock.set(first->first.first);
        }
        // Taken out of the map before it runs, so the action can change the map freely, and
        // cancelling itself finds nothing to erase.
        auto action = std::move(first->second);
        m_state->actions.erase(first);
        if (action) {
            action();
        }
    }
    if (time > m_clock.now()) {
        m_clock.set(time);
    }
}

double FakeScheduler::nextDue() const {
    return m_state->actions.empty() ? std::numeric_limits<double>::infinity()
                                    : m_state->actions.begin()->first.first;
}

} // namespace kestrune::test
