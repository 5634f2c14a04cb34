#pragma once

#include <QLoggingCategory>

namespace kestrune {

// One log category per component, all under Identity::logSubsystem:
// "com.vantorel.kestrune.<category>". The audio engine, the Library and the drafts store declare
// theirs beside their own code ("engine", "library", "drafts", "settings", "progress"), Type
// Anywhere in TypeAnywhere/AnywhereLog.h ("anywhere"), sharing in Share/ShareLog.h ("share") and
// FFmpeg's own lines in MorseAudio/EncoderLog.h ("encoder").
Q_DECLARE_LOGGING_CATEGORY(appLog) // "app": the application delegate

namespace LogCategories {

// The logging rules every run starts with: only what went wrong reaches standard error. The
// application's informative and debug lines and the web engine's account of its GL context stay
// behind their categories. QT_LOGGING_CONF and QT_LOGGING_RULES come after these and win, so a
// user or a test turns any of them on there ("com.vantorel.kestrune.app.info=true").
inline constexpr const char* quietRules = "com.vantorel.kestrune.*.debug=false\n"
                                          "com.vantorel.kestrune.*.info=false\n"
                                          "qt.webenginecontext.info=false";

// Sets those rules, and FFmpeg's and x264's own log to match them. Once, before anything logs.
void quietByDefault();

} // namespace LogCategories

} // namespace kestrune
