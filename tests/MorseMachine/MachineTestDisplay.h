#pragma once

namespace kestrune::test {

// Whether an X server is there for the web view (the test command runs the suite under Xvfb).
bool hasDisplay();

} // namespace kestrune::test
