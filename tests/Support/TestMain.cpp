#include <QCoreApplication>

#include <gmock/gmock.h>

// Every test executable runs inside an application object, as the code does in the product;
// tests that need an event loop run it with bounded waits.
int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
