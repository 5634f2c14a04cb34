#include "MorseAudio/Linux/StreamLength.h"

#include <algorithm>

namespace kestrune {

bool StreamLength::underflowed(double now, bool resting) {
    if (resting || now - m_restartedAt < settleSeconds) {
        return false;
    }
    // Even at the cap, a queue that keeps running dry is not calm.
    m_changedAt = now;
    if (m_frames >= maxFrames) {
        return false;
    }
    m_frames = std::min(m_frames * 2, maxFrames);
    return true;
}

bool StreamLength::calm(double now) {
    if (m_frames <= firstFrames || now - m_changedAt < calmSeconds) {
        return false;
    }
    m_frames = std::max(m_frames / 2, firstFrames);
    m_changedAt = now;
    return true;
}

} // namespace kestrune
