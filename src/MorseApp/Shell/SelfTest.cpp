#include "MorseApp/Shell/SelfTest.h"

#include <cstdio>

namespace kestrune::SelfTest {

int run() {
    // Nothing is checked yet, so nothing may pass.
    std::fputs("SELF TEST FAILED: the self test is not built yet\n", stdout);
    std::fflush(stdout);
    return 1;
}

} // namespace kestrune::SelfTest
