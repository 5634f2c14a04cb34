#include "MorseApp/Shell/LogCategories.h"

namespace kestrune {

Q_LOGGING_CATEGORY(appLog, "com.vantorel.kestrune.app")
Q_LOGGING_CATEGORY(anywhereLog, "com.vantorel.kestrune.anywhere")

} // namespace kestrune
