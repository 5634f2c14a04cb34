#pragma once

#include "MorseApp/Support/OwnXServer.h"
#include "Support/ChildProcess.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

namespace kestrune::test {

// A copy under the sanitizers runs several times slower than a plain build: its bound grows
// with it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr double copySlowdown = 4;
#else
inline constexpr double copySlowdown = 1;
#endif

// Set in a copy that `inCopyOnXcb` runs.
inline constexpr const char* copyVariable = "KESTRUNE_XCB_COPY";

// The last `count` lines of `text`.
inline std::string lastLines(const std::string& text, int count) {
    std::size_t from = text.size();
    if (from > 0 && text[from - 1] == '\n') {
        --from;
    }
    for (int k = 0; k < count && from > 0; ++k) {
        const std::size_t line = text.rfind('\n', from - 1);
        from = line == std::string::npos ? 0 : line;
    }
    return text.substr(from == 0 ? 0 : from + 1);
}

// In a copy that `inCopyOnXcb` runs, writes where the case stands to the copy's output at once,
// so that a copy that runs out of time says where it was; elsewhere nothing.
inline void sayWhereInACopy(const std::string& where) {
    if (qEnvironmentVariableIsSet(copyVariable)) {
        std::cout << "at " << where << std::endl;
    }
}

// Runs the current case again in a copy of this executable on the xcb platform of an X server of
// its own, with `environment` set on top of this process's. Fails this run with the copy's report
// when the copy failed, crashed or did not run the case, and with the copy's last lines when it
// ran out of its `seconds` (more under the sanitizers); says for the case's log what happened.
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
        {"QT_QPA_PLATFORM", "xcb"},
        {"DISPLAY", server.display().toStdString()},
        {copyVariable, "1"}};
    variables.insert(variables.end(), environment.begin(), environment.end());
    ChildProcess copy;
    if (!copy.start("/proc/self/exe", {"--gtest_filter=" + filter}, variables)) {
        ADD_FAILURE() << "could not start a copy of the test for " << filter;
        return "no copy on xcb";
    }
    const double bound = seconds * copySlowdown;
    const std::string report = copy.readAll(bound);
    if (copy.writing()) {
        ADD_FAILURE() << filter << " on xcb ran out of time: it had not ended after " << bound
                      << " s. Its last lines:\n"
                      << lastLines(report, 12);
        return "out of time on xcb";
    }
    const std::optional<int> status = copy.finish(10);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
        ADD_FAILURE() << filter << " on xcb "
                      << (!status ? std::string("did not end once its output closed")
                          : WIFSIGNALED(*status)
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

// For what only a real X server does (its clipboard, its focus): false on the xcb platform, where
// the case runs its body. On the off-screen platform the suites run on, it runs the current case
// again in a copy of this executable on the xcb platform of an X server of its own and is true:
// the case ends there, passed when the copy ran its body and passed, failed with the copy's
// report otherwise, so that a case whose body ran nowhere never passes:
//     if (test::ranInACopyOnXcb()) { return; }
inline bool ranInACopyOnXcb() {
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        return false;
    }
    std::cout << inCopyOnXcb({}) << std::endl;
    return true;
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
