#pragma once

#include <functional>

namespace kestrune {

// The export self check: makes a short video off screen and checks it, printing its result
// lines to standard output. Main thread.
namespace ExportCheck {

// Starts the check; `done` receives the process's exit status when it ends (0 only when it
// passed). A check that never ends is ended by the entry's watchdog.
void run(std::function<void(int status)> done);

} // namespace ExportCheck

} // namespace kestrune
