/*
 * Maps what a Qt logging category lets through to FFmpeg's log level, and an FFmpeg level to
 * x264's option string.
 */
#include "MorseAudio/EncoderLog.h"

extern "C" {
#include <libavutil/log.h>
}

namespace kestrune {

Q_LOGGING_CATEGORY(encoderLog, "com.vantorel.kestrune.encoder")

namespace EncoderLog {

int ffmpegLevel(const QLoggingCategory& category) {
    if (category.isDebugEnabled()) {
        return AV_LOG_DEBUG;
    }
    // Warnings alone still give AV_LOG_ERROR.
    return category.isInfoEnabled() ? AV_LOG_INFO : AV_LOG_ERROR;
}

void apply() {
    av_log_set_level(ffmpegLevel(encoderLog()));
}

const char* x264Params(int ffmpegLevel) {
    // x264's levels: 0 error, 1 warning, 2 info, 3 debug.
    if (ffmpegLevel >= AV_LOG_DEBUG) {
        return "log=3";
    }
    // FFmpeg's levels grow with detail, so the highest is tested first: AV_LOG_VERBOSE, between
    // info and debug, gives "log=2".
    if (ffmpegLevel >= AV_LOG_INFO) {
        return "log=2";
    }
    return ffmpegLevel >= AV_LOG_WARNING ? "log=1" : "log=0";
}

} // namespace EncoderLog

} // namespace kestrune
