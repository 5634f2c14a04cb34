#pragma once

#include <QLoggingCategory>

namespace kestrune {

// One log category per component, all under Identity::logSubsystem:
// "com.vantorel.kestrune.<category>". The audio engine, the Library and the drafts store declare
// theirs beside their own code ("engine", "library", "drafts", "settings", "progress"), Type
// Anywhere in TypeAnywhere/AnywhereLog.h ("anywhere") and sharing in Share/ShareLog.h ("share").
Q_DECLARE_LOGGING_CATEGORY(appLog) // "app": the application delegate

} // namespace kestrune
