#pragma once

#include "MorseMachine/MachineTestDisplay.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace kestrune::test {

// A test on the real machine page in a web view that is never shown; skipped without an X server.
// `web` is the page's folder in the build (KESTRUNE_WEB_DIR of the test target).
struct MachinePageFixture : ::testing::Test {
    void SetUp() override {
        if (!hasDisplay()) {
            GTEST_SKIP() << "the web view needs an X server (the test command runs Xvfb)";
        }
        ASSERT_TRUE(QFile::exists(web + "/index.html")) << web.toStdString();
    }

    void TearDown() override {
        // Dropped pages go on the next turns of the loop, their profiles after them.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    const QString web = QStringLiteral(KESTRUNE_WEB_DIR);
};

} // namespace kestrune::test
