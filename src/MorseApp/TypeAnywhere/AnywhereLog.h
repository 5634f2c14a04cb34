#pragma once

#include <QLoggingCategory>

namespace kestrune {

// "com.vantorel.kestrune.anywhere": Type Anywhere.
Q_DECLARE_LOGGING_CATEGORY(anywhereLog)

} // namespace kestrune
