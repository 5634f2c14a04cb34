#pragma once

#include "MorseApp/Support/OwnXServer.h"
#include "Support/ChildProcess.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

namespace kestrune::test {

// Runs the current case again in a copy of this executable on the xcb platform of an X server of
// its own, with `environment` set on top of this process's. Fails this run with the copy's report
// when the copy failed, crashed or did not run the case, and says for the case's log what
// happened; the copy gets `seconds` to finish.
inline std::string inCopyOnXcb(const std::vector<std::pair<std::string, std::string>>& environment,
                               double seconds = 120) {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + '.' + info->name();
    OwnXServer server;
    if (server.display().isEmpty()) {
        ADD_FAILURE() << "Xvfb is not there (scripts/setup installs it): " << filter
                      << " needs an X server";
        return "no X server";
    }
    std::vector<std::pair<std::string, std::string>> variables{
        {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", server.display().toStdString()}};
    variables.insert(variables.end(), environment.begin(), environment.end());
    ChildProcess copy;
    if (!copy.start("/proc/self/exe", {"--gtest_filter=" + filter}, variables)) {
        ADD_FAILURE() << "could not start a copy of the test for " << filter;
        return "no copy on xcb";
    }
    const std::string report = copy.readAll(seconds);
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
    return inCopyOnXcb({});
}

// For what must hold at twice the scale as well: in the copy at that scale, empty; elsewhere it
// runs the current case again in a copy on xcb with QT_SCALE_FACTOR=2 (failing this run as
// `inCopyOnXcb` does) and says how that went, and the case goes on with its body at this scale.
inline std::optional<std::string> alsoAtScaleTwo(double seconds = 240) {
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == QStringLiteral("2")) {
        return std::nullopt;
    }
    return inCopyOnXcb({{"QT_SCALE_FACTOR", "2"}}, seconds);
}

} // namespace kestrune::test
