#include "MorseApp/TypeAnywhere/AnywhereLog.h"

namespace kestrune {

Q_LOGGING_CATEGORY(anywhereLog, "com.vantorel.kestrune.anywhere")

} // namespace kestrune
