#pragma once

#include "MorseCore/Clock.h"

#include <functional>
#include <memory>

namespace kestrune {

// When a store writes: a quiet period after the last change, at most once a period, or at once.
// It owns the one pending wait and runs the store's write when the wait ends; destroying it
// cancels the wait, so a store that is gone writes nothing. Thread of the scheduler (the main
// thread for the live one): every operation and the write.
class DebouncedWriter {
public:
    DebouncedWriter(Scheduler schedule, std::function<void()> write);
    ~DebouncedWriter();
    DebouncedWriter(const DebouncedWriter&) = delete;
    DebouncedWriter& operator=(const DebouncedWriter&) = delete;

    // Writes `delay` seconds after the last call: a pending wait starts over.
    void restart(double delay);
    // Writes `delay` seconds from now unless a wait is pending, which keeps its time.
    void startIfIdle(double delay);
    // Ends the pending wait without writing; whether one was pending.
    bool cancel();
    // Ends the pending wait and writes at once; nothing when none was pending.
    void flush();
    bool pending() const { return static_cast<bool>(m_cancel); }

private:
    void start(double delay);

    Scheduler m_schedule;
    std::function<void()> m_write;
    Cancel m_cancel;
    // Held weakly by the scheduled action: it runs only while this writer lives.
    std::shared_ptr<DebouncedWriter*> m_self = std::make_shared<DebouncedWriter*>(this);
};

} // namespace kestrune
