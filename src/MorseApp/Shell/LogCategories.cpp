#include "MorseApp/Shell/LogCategories.h"

namespace kestrune {

Q_LOGGING_CATEGORY(appLog, "com.vantorel.kestrune.app")

} // namespace kestrune
