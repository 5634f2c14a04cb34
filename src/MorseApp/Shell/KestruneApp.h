#pragma once

#include "MorseApp/Shell/LaunchOptions.h"

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace kestrune {

// Where the process starts: the self test, the export check or the application, chosen once,
// in that order. Main thread.
namespace KestruneApp {

enum class Way { selfTest, exportCheck, application };

// KESTRUNE_SELFTEST "1" runs the self test, whatever else is set; then KESTRUNE_EXPORT_CHECK
// "1" runs the export check; otherwise the application.
Way choose(const QProcessEnvironment& environment);

// The whole process; its result is the exit status.
int run(int& argc, char** argv);

// The export check under its watchdog. A test runner may shorten the watchdog's time-out with
// KESTRUNE_EXPORT_WATCHDOG_SECONDS, a whole number of seconds above zero.
int runExportCheck(int& argc, char** argv, const LaunchOptions& options);

// The watchdog's time-out in seconds for this launch.
double watchdogSeconds(const QProcessEnvironment& environment, const LaunchOptions& options);

// How long the export check lets its page load and answer each call, in seconds: `standard`,
// or for a test runner KESTRUNE_EXPORT_PAGE_SECONDS, a whole number above zero (a test about
// whether the check passes gives a machine busy with other work the time it needs).
double exportPageSeconds(const QProcessEnvironment& environment, const LaunchOptions& options,
                         double standard);

// The data folder: the user's data location plus "Kestrune".
QString supportDirectory();

} // namespace KestruneApp

} // namespace kestrune
