#include "MorseApp/TypeAnywhere/AnywhereLog.h"

namespace kestrune {

// Debug lines (which application is in front) only when QT_LOGGING_RULES asks for them.
Q_LOGGING_CATEGORY(anywhereLog, "com.vantorel.kestrune.anywhere", QtInfoMsg)

} // namespace kestrune
