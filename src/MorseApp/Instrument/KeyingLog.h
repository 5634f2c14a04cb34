#pragma once

#include "MorseCore/StraightKeyDecoder.h"

#include <QLoggingCategory>
#include <QString>

namespace kestrune {

// "com.vantorel.kestrune.keying": each key edge as the instrument takes it and each letter it
// reads, for finding out why a hand's keying was read as it was. Off unless QT_LOGGING_RULES
// turns its debug lines on.
Q_DECLARE_LOGGING_CATEGORY(keyingLog)

namespace KeyingLog {

// "A .- [0.412+0.113 0.640+0.313] unit 0.113".
QString describe(const TimedLetter& letter);

} // namespace KeyingLog

} // namespace kestrune
