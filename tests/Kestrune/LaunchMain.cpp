#include <QGuiApplication>

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each launch test runs on an X server of its own, so that its key presses reach its own
// application's focused window and the tests may run side by side. The server dies with the
// test process.
pid_t startOwnDisplay() {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return -1;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        const int fd = dup(pipe[1]); // without close-on-exec, for the server to write to
        const std::string number = std::to_string(fd);
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", number.c_str(), "-screen", "0", "1920x1200x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(pipe[1]);
    if (pid < 0) {
        ::close(pipe[0]);
        return -1;
    }
    // The server writes its display number once it accepts connections.
    std::string display;
    pollfd ready{pipe[0], POLLIN, 0};
    char c = 0;
    while (::poll(&ready, 1, 20'000) > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n') {
        display.push_back(c);
    }
    ::close(pipe[0]);
    if (display.empty()) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    setenv("DISPLAY", (':' + display).c_str(), 1);
    return pid;
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    const bool listing = ::testing::GTEST_FLAG(list_tests);
    // Where no Xvfb can be started the display of the test command serves, one test at a time.
    const pid_t server = listing ? -1 : startOwnDisplay();
    // Listing the tests needs no display; running them does (SetUp says so).
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    int status = 0;
    {
        QGuiApplication application(argc, argv);
        status = RUN_ALL_TESTS();
    }
    if (server > 0) {
        ::kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    return status;
}
