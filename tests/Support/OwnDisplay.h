#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrune::test {

// An X server (Xvfb) of the test process's own, named in DISPLAY for what the process starts
// and connects to after: its keys, focus and windows are no other test's, and no window of
// another test covers its own. The server dies with the process. Its pid, or -1 when none
// started (DISPLAY is then left as it was).
inline pid_t startOwnDisplay() {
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

// Ends the server within 10 s, or kills it and says so.
inline void endOwnDisplay(pid_t server) {
    if (server <= 0) {
        return;
    }
    ::kill(server, SIGTERM);
    bool ended = false;
    for (int k = 0; k < 500 && !ended; ++k) {
        ended = waitpid(server, nullptr, WNOHANG) == server;
        if (!ended) {
            ::poll(nullptr, 0, 20);
        }
    }
    if (!ended) {
        std::fprintf(stderr, "the test's X server did not end within 10 s of SIGTERM: killed\n");
        ::kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
    }
}

} // namespace kestrune::test
