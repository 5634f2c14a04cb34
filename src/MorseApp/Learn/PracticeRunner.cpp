/*
 * Carries one practice run from its first item to its settling. Items and answers pass straight
 * through to whichever session the variant holds, while a chain of single timers drives the
 * owner's tick, each tick arming the next. The cancel function and two flags decide whether that
 * chain goes on.
 */
#include "MorseApp/Learn/PracticeRunner.h"

#include <utility>

namespace kestrune {

std::shared_ptr<PracticeRunner> PracticeRunner::make(Session session, double started, Day day) {
    return std::make_shared<PracticeRunner>(Passkey{}, std::move(session), started, day);
}

PracticeRunner::PracticeRunner(Passkey, Session session, double started, Day day)
    : m_session(std::move(session))
    , m_started(started)
    , m_day(day) {}

std::optional<LearnItem> PracticeRunner::nextItem(double now) {
    // The stored session always holds the latest turn, current item and tally.
    return std::visit(
        [&](auto& session) -> std::optional<LearnItem> {
            using Kind = std::decay_t<decltype(session)>;
            // Only the daily session is given the time, as seconds since the run began.
            if constexpr (std::is_same_v<Kind, DailySession>) {
                return session.nextItem(now - m_started);
            } else {
                return session.nextItem();
            }
        },
        m_session);
}

std::vector<RecordedAttempt> PracticeRunner::submit(const ItemOutcome& outcome) {
    return std::visit([&](auto& session) { return session.submit(outcome); }, m_session);
}

void PracticeRunner::finish() {
    m_finished = true;
    if (m_cancelClock) {
        m_cancelClock();
    }
    m_cancelClock = nullptr;
    m_clockRunning = false;
}

double PracticeRunner::tickDelay(double remaining) {
    // With 0.4 seconds left the delay is 0.4; at 0 or below it is 1.0, so ticks past the limit do
    // not rearm in a tight loop.
    return remaining > 0 && remaining < 1 ? remaining : 1.0;
}

void PracticeRunner::startClock(Clock now, Scheduler schedule, std::function<void()> tick) {
    // When a tick rearms, this is still the cancel of the timer that just fired, so a Cancel has
    // to accept that.
    if (m_cancelClock) {
        std::exchange(m_cancelClock, nullptr)();
    }
    m_clockRunning = true;
    // Recomputed from the clock on every tick, so late timers never drift the limit.
    const double remaining = m_started - now() + DailySession::length;
    const double delay = tickDelay(remaining);

    std::weak_ptr<PracticeRunner> weak = weak_from_this();
    auto action = [weak, now, schedule, tick] {
        // The lock keeps the runner alive through `tick`, even if that drops the owner's
        // reference, so it can still be read afterwards.
        const std::shared_ptr<PracticeRunner> runner = weak.lock();
        if (!runner || !runner->m_clockRunning || runner->m_finished) {
            return;
        }
        tick();
        if (runner->m_clockRunning && !runner->m_finished) {
            runner->startClock(now, schedule, tick);
        }
    };
    m_cancelClock = schedule(delay, std::move(action));
}

void PracticeRunner::stopClock() {
    if (m_cancelClock) {
        std::exchange(m_cancelClock, nullptr)();
    }
    m_clockRunning = false;
}

bool PracticeRunner::settle(LearnProgress& progress) {
    if (m_settled) {
        return false;
    }
    m_settled = true;
    if (const auto* daily = std::get_if<DailySession>(&m_session)) {
        progress.applySession(daily->tally(), m_day);
    }
    return true;
}

} // namespace kestrune
