#pragma once

#include <QLoggingCategory>

namespace kestrune {

// "com.vantorel.kestrune.share": sharing.
Q_DECLARE_LOGGING_CATEGORY(shareLog)

} // namespace kestrune
