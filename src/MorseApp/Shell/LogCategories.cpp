/*
 * Defines the application's log category and installs the default filter rules together with the
 * encoder's log settings.
 */
#include "MorseApp/Shell/LogCategories.h"

#include "MorseAudio/EncoderLog.h"

namespace kestrune {

Q_LOGGING_CATEGORY(appLog, "com.vantorel.kestrune.app")

namespace LogCategories {

void quietByDefault() {
    QLoggingCategory::setFilterRules(QString::fromLatin1(quietRules));
    EncoderLog::apply();
}

} // namespace LogCategories

} // namespace kestrune
