#include <QApplication>

#include <gmock/gmock.h>

// The views need a GUI application; they are tested on the off-screen platform, which needs no
// display (the test command sets it, and so does this main when run by hand).
int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
