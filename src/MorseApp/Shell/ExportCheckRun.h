#pragma once

#include "MorseCore/Clock.h"

#include <QString>

#include <functional>
#include <memory>

namespace kestrune {

// One run of the export check under its watchdog: whichever ends first, the check (with its
// status) or the watchdog (printing its line, status 1), ends the run; the other is ignored.
// Main thread.
class ExportCheckRun {
public:
    static constexpr double watchdogSeconds = 180;

    struct Outcome {
        int status = 1;
        bool timedOut = false;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };
    // Starts a check; calls `done` with its status at most once.
    using Check = std::function<void(std::function<void(int status)> done)>;
    using Print = std::function<void(const QString& line)>;
    using Finish = std::function<void(const Outcome& outcome)>;

    // "EXPORT FAILED: the check took longer than 180 s": the time-out in whole seconds.
    static QString watchdogLine(double seconds);

    ExportCheckRun(Scheduler schedule, double timeout, Print print, Finish finish);
    ExportCheckRun(const ExportCheckRun&) = delete;
    ExportCheckRun& operator=(const ExportCheckRun&) = delete;
    ~ExportCheckRun();

    // Schedules the watchdog, then starts the check.
    void start(const Check& check);

private:
    struct State {
        bool finished = false;
        Cancel cancelWatchdog;
        Finish finish;
    };

    Scheduler m_schedule;
    double m_timeout;
    Print m_print;
    std::shared_ptr<State> m_state;
};

} // namespace kestrune
