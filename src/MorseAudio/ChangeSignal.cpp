#include "MorseAudio/ChangeSignal.h"

#include "MorseCore/Clock.h"

#include <algorithm>

#include <sys/eventfd.h>
#include <unistd.h>

namespace kestrune {

ChangeSignal::ChangeSignal()
    : m_descriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ChangeSignal::~ChangeSignal() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

void ChangeSignal::raise() {
    // Never 0, which means "down".
    const std::int64_t now = std::max<std::int64_t>(monotonicNanoseconds(), 1);
    std::int64_t down = 0;
    if (!m_raisedAt.compare_exchange_strong(down, now) || m_descriptor < 0) {
        return;
    }
    const std::uint64_t one = 1;
    // A full counter still leaves the descriptor readable: nothing is lost when this fails.
    [[maybe_unused]] const auto written = ::write(m_descriptor, &one, sizeof one);
}

std::int64_t ChangeSignal::take() {
    // Emptied before it is lowered: a raise after the read either finds it still up and writes
    // nothing (this take returns it), or finds it lowered and writes again, so the listener wakes
    // once more. Lowered first, a raise in between would have its write read away here and sleep.
    if (m_descriptor >= 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read = ::read(m_descriptor, &count, sizeof count);
    }
    return m_raisedAt.exchange(0);
}

} // namespace kestrune
