#pragma once

#include "MorseApp/Support/OwnXServer.h"
#include "Support/ChildProcess.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <sys/wait.h>

namespace kestrune::test {

// For what only a real X server does (its clipboard, its focus): empty on the xcb platform, where
// the case runs its body. On the off-screen platform the suites run on, it runs the current case
// again in a copy of this executable on the xcb platform of an X server of its own, fails this
// run with the copy's report when the copy failed or crashed, and says why the body does not run
// here, for the case to skip itself with, so that a case whose body ran nowhere never passes:
//     if (const auto elsewhere = test::offXcb()) { GTEST_SKIP() << *elsewhere; }
inline std::optional<std::string> offXcb() {
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        return std::nullopt;
    }
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + '.' + info->name();
    OwnXServer server;
    if (server.display().isEmpty()) {
        return "Xvfb is not there (scripts/setup installs it): the case needs an X server";
    }
    ChildProcess copy;
    if (!copy.start("/proc/self/exe", {"--gtest_filter=" + filter},
                    {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", server.display().toStdString()}})) {
        ADD_FAILURE() << "could not start a copy of the test for " << filter;
        return "no copy on xcb";
    }
    const std::string report = copy.readAll(120);
    const std::optional<int> status = copy.finish(10);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        ADD_FAILURE() << filter << " on xcb "
                      << (status && WIFSIGNALED(*status)
                              ? "died of signal " + std::to_string(WTERMSIG(*status))
                              : std::string("failed"))
                      << ":\n"
                      << report;
        return "failed on xcb";
    }
    if (report.find("[  PASSED  ] 1 test") == std::string::npos) {
        ADD_FAILURE() << filter << " did not run on xcb:\n" << report;
        return "did not run on xcb";
    }
    return "run on xcb in a copy of this executable with an X server of its own, which passed";
}

} // namespace kestrune::test
