/*
 * Holds at most one scheduled action: restart() replaces it, startIfIdle() keeps it, and a filled
 * m_cancel is what marks it as pending.
 */
#include "MorseApp/Stores/DebouncedWriter.h"

#include <utility>

namespace kestrune {

DebouncedWriter::DebouncedWriter(Scheduler schedule, std::function<void()> write)
    : m_schedule(std::move(schedule))
    , m_write(std::move(write)) {}

DebouncedWriter::~DebouncedWriter() {
    cancel();
}

void DebouncedWriter::restart(double delay) {
    cancel();
    start(delay);
}

void DebouncedWriter::startIfIdle(double delay) {
    if (!pending()) {
        start(delay);
    }
}

bool DebouncedWriter::cancel() {
    if (!m_cancel) {
        return false;
    }
    // m_cancel is emptied before the call, so pending() is already false while the cancellation
    // runs.
    std::exchange(m_cancel, nullptr)();
    return true;
}

void DebouncedWriter::flush() {
    if (cancel()) {
        m_write();
    }
}

void DebouncedWriter::start(double delay) {
    m_cancel = m_schedule(delay, [self = std::weak_ptr<DebouncedWriter*>(m_self)] {
        const auto alive = self.lock();
        if (!alive) {
            return;
        }
        DebouncedWriter& writer = **alive;
        // Cleared before the write, so the write may itself start a new wait.
        writer.m_cancel = nullptr;
        writer.m_write();
    });
}

} // namespace kestrune
