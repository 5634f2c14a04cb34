#pragma once

#include "MorseCore/Clock.h"
#include "MorseCore/DailySession.h"
#include "MorseCore/Day.h"
#include "MorseCore/DrillSession.h"
#include "MorseCore/FocusSession.h"
#include "MorseCore/LearnItem.h"
#include "MorseCore/LearnProgress.h"

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kestrune {

// The live state of one practice run: the session that chooses and judges its items, when and on
// which day it began, and the one-second clock of the daily review. It decides nothing about
// recording or navigation; its owner asks it for items, hands it answers and records what it
// returns. Made shared so that a pending tick can refer to it weakly and never keep a dropped
// run alive. Never reused. Main thread only.
class PracticeRunner : public std::enable_shared_from_this<PracticeRunner> {
    struct Passkey {};

public:
    using Session = std::variant<DailySession, DrillSession, FocusSession>;

    // `started` is a reading of the owner's clock in seconds and `day` the calendar day at that
    // same instant.
    static std::shared_ptr<PracticeRunner> make(Session session, double started, Day day);
    PracticeRunner(Passkey, Session session, double started, Day day);

    const Session& session() const { return m_session; }
    double started() const { return m_started; }
    Day day() const { return m_day; }
    bool settled() const { return m_settled; }
    bool finished() const { return m_finished; }
    bool clockRunning() const { return m_clockRunning; }
    // Whether a tick is pending.
    bool clockPending() const { return static_cast<bool>(m_cancelClock); }

    // The next item, or none when the session has nothing more to ask (for the daily review,
    // once `DailySession::length` seconds have passed since `started`). `now` reads the same
    // clock as `started`.
    std::optional<LearnItem> nextItem(double now);
    // Hands the answer to the session; gives the attempts to record, possibly none.
    std::vector<RecordedAttempt> submit(const ItemOutcome& outcome);

    // The run reached its end but stays on screen: the clock stops for good.
    void finish();

    // Starts or restarts the clock: one tick pending at a time, a second apart, one landing on
    // the daily limit itself. A tick runs `tick` unless the run was stopped or finished, then
    // arms the next one unless `tick` stopped or finished it.
    void startClock(Clock now, Scheduler schedule, std::function<void()> tick);
    // Stops the clock without finishing the run.
    void stopClock();

    // Applies a daily review's tally to the record, on the day the run began, the first time
    // only; marks the run settled. True when this call settled it. Drill and focus runs change
    // nothing in the record but are settled all the same.
    bool settle(LearnProgress& progress);

    // The delay to the next tick with `remaining` seconds left before the daily limit: the
    // remainder when it is under a second, else one second.
    static double tickDelay(double remaining);

private:
    Session m_session;
    const double m_started;
    const Day m_day;
    bool m_settled = false;
    bool m_finished = false;
    Cancel m_cancelClock;
    bool m_clockRunning = false;
};

} // namespace kestrune
