#include "MorseMachine/Views/MachineWebEngine.h"
#include "MorseMachine/MachineTestDisplay.h"
#include "Support/OwnDisplay.h"

#include <QApplication>

#include <gmock/gmock.h>

namespace kestrune::test {

bool hasDisplay() {
    return !qEnvironmentVariable("DISPLAY").isEmpty();
}

} // namespace kestrune::test

// The web view needs a GUI application and an X server: under Xvfb the tests use it with
// software GL; without a display the pure tests run on the off-screen platform and the web view
// tests skip. Where there is one, each test process takes an X server of its own, as a page
// whose window another test's window covers draws nothing. Chromium's sandbox cannot start as
// root, as tests run in CI.
int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    const bool listing = ::testing::GTEST_FLAG(list_tests);
    const pid_t server =
        !listing && kestrune::test::hasDisplay() ? kestrune::test::startOwnDisplay() : -1;
    qputenv("QT_QPA_PLATFORM", kestrune::test::hasDisplay() ? "xcb" : "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    kestrune::MachineWebEngine::prepare();
    int status = 0;
    {
        QApplication app(argc, argv);
        status = RUN_ALL_TESTS();
    }
    kestrune::test::endOwnDisplay(server);
    return status;
}
