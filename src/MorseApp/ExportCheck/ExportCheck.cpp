#include "MorseApp/ExportCheck/ExportCheck.h"

#include <cstdio>

namespace kestrune::ExportCheck {

void run(std::function<void(int status)>) {
    // No exporter exists yet, so the check never finishes: the watchdog ends the run as failed.
    std::fputs("the export check is not built yet\n", stderr);
    std::fflush(stderr);
}

} // namespace kestrune::ExportCheck
