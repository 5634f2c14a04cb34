#include "Support/OwnDisplay.h"

#include <QGuiApplication>

#include <gmock/gmock.h>

// Each launch test runs on an X server of its own, so that its key presses reach its own
// application's focused window and the tests may run side by side.
int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    const bool listing = ::testing::GTEST_FLAG(list_tests);
    // Where no Xvfb can be started the display of the test command serves, one test at a time.
    const pid_t server = listing ? -1 : kestrune::test::startOwnDisplay();
    // Listing the tests needs no display; running them does (SetUp says so).
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    int status = 0;
    {
        QGuiApplication application(argc, argv);
        status = RUN_ALL_TESTS();
    }
    kestrune::test::endOwnDisplay(server);
    return status;
}
