#pragma once

#include <QLoggingCategory>

namespace kestrune {

// FFmpeg's own lines, and x264's, which go through them: the muxers' notes and the encoders'
// statistics. What is informative stays behind this category: unless QT_LOGGING_RULES turns its
// info (or debug) lines on, FFmpeg writes only errors, and x264 makes no line below an error.
Q_DECLARE_LOGGING_CATEGORY(encoderLog) // "com.vantorel.kestrune.encoder"

namespace EncoderLog {

// FFmpeg's log level for what a category lets through: AV_LOG_DEBUG with its debug lines on,
// AV_LOG_INFO with its info lines on, else AV_LOG_ERROR.
int ffmpegLevel(const QLoggingCategory& category);

// Sets FFmpeg's log level, process-wide, from `encoderLog`. Once the logging rules are set.
void apply();

// The "x264-params" value that gives x264 the log level matching FFmpeg's `ffmpegLevel`, so that
// x264 does not make the lines FFmpeg would drop.
const char* x264Params(int ffmpegLevel);

} // namespace EncoderLog

} // namespace kestrune
