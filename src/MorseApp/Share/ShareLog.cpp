/*
 * Defines the one logging category that the header declares for sharing.
 */
#include "MorseApp/Share/ShareLog.h"

namespace kestrune {

Q_LOGGING_CATEGORY(shareLog, "com.vantorel.kestrune.share")

} // namespace kestrune
