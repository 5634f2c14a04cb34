/*
 * Runs a check against a timer, with a shared State deciding which of the two counts. Whichever
 * callback comes first sets finished, and the other then returns at once. Both hold the State
 * weakly, so one arriving after the run is destroyed does nothing.
 */
#include "MorseApp/Shell/ExportCheckRun.h"

#include "MorseCore/Numbers.h"

#include <utility>

namespace kestrune {

QString ExportCheckRun::watchdogLine(double seconds) {
    return QStringLiteral("EXPORT FAILED: the check took longer than ") +
           Numbers::wholeText(seconds) + QStringLiteral(" s");
}

ExportCheckRun::ExportCheckRun(Scheduler schedule, double timeout, Print print, Finish finish)
    : m_schedule(std::move(schedule))
    , m_timeout(timeout)
    , m_print(std::move(print))
    , m_state(std::make_shared<State>()) {
    m_state->finish = std::move(finish);
}

ExportCheckRun::~ExportCheckRun() {
    if (m_state->cancelWatchdog) {
        std::exchange(m_state->cancelWatchdog, nullptr)();
    }
}

void ExportCheckRun::start(const Check& check) {
    std::weak_ptr<State> weak = m_state;
    const QString line = watchdogLine(m_timeout);
    // Scheduled before the check starts, so a check that finishes at once already finds a watchdog
    // to cancel.
    m_state->cancelWatchdog = m_schedule(m_timeout, [weak, line, print = m_print] {
        const auto state = weak.lock();
        if (!state || state->finished) {
            return;
        }
        state->finished = true;
        state->cancelWatchdog = nullptr;
        // Printed before finish, which may end the process.
        print(line);
        state->finish({1, true});
    });
    check([weak](int status) {
        const auto state = weak.lock();
        if (!state || state->finished) {
            return;
        }
        state->finished = true;
        if (state->cancelWatchdog) {
            // Emptied before it is called, so the destructor cannot cancel a second time.
            std::exchange(state->cancelWatchdog, nullptr)();
        }
        state->finish({status, false});
    });
}

} // namespace kestrune
