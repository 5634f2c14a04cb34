#include "MorseAudio/OutputRest.h"

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace kestrune {

OutputRest::OutputRest()
    : m_descriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

OutputRest::~OutputRest() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

void OutputRest::wake() {
    if (resting()) {
        soundNow();
    }
}

void OutputRest::soundNow() {
    if (m_descriptor < 0) {
        return;
    }
    const std::uint64_t one = 1;
    // A full counter still leaves the descriptor readable: nothing is lost when this fails.
    [[maybe_unused]] const auto written = ::write(m_descriptor, &one, sizeof one);
}

void OutputRest::drain() {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(m_descriptor, &count, sizeof count);
}

} // namespace kestrune
