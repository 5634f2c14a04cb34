#include "MorseAudio/Linux/StreamPosition.h"

#include <algorithm>

namespace kestrune {

void StreamPosition::reported(std::int64_t readFrames, double sinkFrames, std::int64_t at,
                              bool playing) {
    m_heardAt = std::max(m_heardAt.value_or(at), at);
    // A sink that holds nothing while the stream plays has fallen behind the clock, as after a
    // stall, and is catching up at once: what it reports now is behind where it stands a moment
    // later, where the report before, run on, already puts it.
    if (playing && sinkFrames <= 0 && m_report && m_report->running) {
        return;
    }
    m_report = Report{readFrames, static_cast<double>(readFrames) - std::max(sinkFrames, 0.0), at,
                      playing};
}

std::optional<double> StreamPosition::playing(std::int64_t now) const {
    if (!m_report) {
        return std::nullopt;
    }
    double at = m_report->playing;
    if (m_report->running && now > m_report->at) {
        at += static_cast<double>(now - m_report->at) * m_rate / 1e9;
    }
    return at;
}

} // namespace kestrune
