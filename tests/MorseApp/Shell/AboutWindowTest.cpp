#include "MorseApp/Shell/AboutWindow.h"
#include "MorseApp/Shell/AppIcon.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QMessageBox>
#include <QPointer>

#include <gtest/gtest.h>

#include <iterator>

using namespace kestrune;

// The window names the version and build number the build was configured with (CMake's project
// version and KESTRUNE_BUILD_NUMBER), and goes away when closed.
TEST(AboutWindow, ShowsTheConfiguredVersionAndBuildNumber) {
    const QString expected =
        QStringLiteral("Version " KESTRUNE_TEST_VERSION " (" KESTRUNE_TEST_BUILD_NUMBER ")");
    EXPECT_EQ(AboutWindow::versionLine(), expected);

    QPointer<QMessageBox> box = AboutWindow::make();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("About Kestrune"));
    EXPECT_EQ(box->text(), QStringLiteral("Kestrune"));
    EXPECT_EQ(box->informativeText(), expected);
    box->show();
    EXPECT_TRUE(box->isVisible());
    box->accept();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}

// Once the application's icon is installed, as the launch does before any window, the About
// window shows it, drawn from the bundled icon, and carries it as its window icon.
TEST(AboutWindow, ShowsTheApplicationsIcon) {
    const QIcon icon = AppIcon::make();
    ASSERT_FALSE(icon.isNull()) << "the bundled icon did not read";
    QList<int> sides;
    for (const QSize& size : icon.availableSizes()) {
        sides.append(size.width());
    }
    EXPECT_EQ(sides, QList<int>(std::begin(AppIcon::sizes), std::end(AppIcon::sizes)));

    AppIcon::install();
    QPointer<QMessageBox> box = AboutWindow::make();
    const QImage shown = box->iconPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), QSize(64, 64));
    EXPECT_EQ(shown, icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32));
    // Drawn, not blank: the middle of the icon is opaque.
    EXPECT_EQ(shown.pixelColor(32, 32).alpha(), 255);
    EXPECT_FALSE(box->windowIcon().isNull());

    box->show();
    const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
    if (!shots.isEmpty()) {
        box->grab().save(QDir(shots).filePath(QStringLiteral("about.png")));
    }
    box->accept();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::setWindowIcon(QIcon());
}
