/*
 * Turns an output's latency, counted in frames, into seconds.
 */
#include "MorseAudio/AudioBackend.h"

namespace kestrune {

double OutputLatencyParts::total() const {
    // The negated test also catches a NaN rate.
    if (!(sampleRate > 0)) {
        return 0;
    }
    const double frames = static_cast<double>(deviceFrames) + static_cast<double>(safetyFrames) +
                          static_cast<double>(bufferFrames) + static_cast<double>(streamFrames);
    return frames / sampleRate;
}

} // namespace kestrune
