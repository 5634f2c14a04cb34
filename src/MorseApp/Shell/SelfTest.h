#pragma once

namespace kestrune {

// The self test: renders the standard sounds offline and checks them, printing its report to
// standard output. Main thread.
namespace SelfTest {

// The process's exit status: 0 only when every check passed.
int run();

} // namespace SelfTest

} // namespace kestrune
