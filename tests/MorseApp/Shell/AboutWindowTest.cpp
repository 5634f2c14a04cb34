#include "MorseApp/Shell/AboutWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>

#include <gtest/gtest.h>

using namespace kestrune;

// The window names the version and build number the build was configured with (CMake's project
// version and KESTRUNE_BUILD_NUMBER), and goes away when closed.
TEST(AboutWindow, ShowsTheConfiguredVersionAndBuildNumber) {
    const QString expected =
        QStringLiteral("Version " KESTRUNE_TEST_VERSION " (" KESTRUNE_TEST_BUILD_NUMBER ")");
    EXPECT_EQ(AboutWindow::versionLine(), expected);

    QPointer<QMessageBox> box = AboutWindow::make(nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About Kestrune"));
    EXPECT_EQ(box->text(), QStringLiteral("Kestrune"));
    EXPECT_EQ(box->informativeText(), expected);
    box->open();
    EXPECT_TRUE(box->isVisible());
    box->accept();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}
