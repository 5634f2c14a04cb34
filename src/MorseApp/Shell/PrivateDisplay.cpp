/*
 * Runs an Xvfb server as a child process and returns the display name clients connect to. `start`
 * forks the server, then waits on a pipe for the display number the server picks and writes there.
 * The process id links the two halves: while it is positive a server is held, and `stop`, which
 * the destructor also calls, ends and reaps it.
 */
#include "MorseApp/Shell/PrivateDisplay.h"

#include <QByteArray>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrune {

PrivateDisplay::~PrivateDisplay() {
    stop();
}

void PrivateDisplay::stop() {
    // The guard also matters to `kill`, which takes 0 or a negative id as a group of processes,
    // not one child.
    if (m_pid <= 0) {
        return;
    }
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // Blocks until the server has exited, and reaps it so that no zombie stays. A signal that
    // interrupts the wait only restarts it.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

std::optional<QString> PrivateDisplay::start(double seconds) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    // A server already running gives nullopt too, not its display name.
    if (program.isEmpty() || m_pid > 0) {
        return std::nullopt;
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    // Everything the child needs is made before the fork: it only calls async-signal-safe
    // functions.
    const QByteArray path = program.toLocal8Bit();
    // The child has the same descriptor numbers after the fork, so the text made here is right
    // there: descriptor 7 gives `-displayfd 7`.
    const std::string fd = std::to_string(pipe[1]);
    const char* arguments[] = {path.constData(), "-displayfd", fd.c_str(), "-screen",  "0",
                               "1280x1024x24",   "-nolisten",  "tcp",      "-noreset", nullptr};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        // The server ends with this process, however it ends (the check's watchdog exits at
        // once).
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The write end must survive the exec; the server writes the display number there.
        ::fcntl(pipe[1], F_SETFD, 0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        ::execv(arguments[0], const_cast<char* const*>(arguments));
        ::_exit(127);
    }
    // Kept before the wait, so that `stop` can end the server on failure. The parent then closes
    // its write end; otherwise a server that dies would never bring the end of the pipe.
    m_pid = pid;
    ::close(pipe[1]);
    std::string number;
    // One fixed deadline for the whole wait: interrupted polls and partial reads do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd readable{pipe[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        char buffer[16];
        const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
        // Zero means the write end closed before a newline came, as when the exec failed: no need
        // to wait out the deadline.
        if (got <= 0) {
            break;
        }
        // The number may come in pieces: "1" and then "2\n" give "12". Only the newline shows that
        // it is complete.
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                ended = true;
                break;
            }
            number += buffer[i];
        }
    }
    ::close(pipe[0]);
    // A number cut short by the deadline is dropped, and the server with it.
    if (!ended || number.empty()) {
        stop();
        return std::nullopt;
    }
    return QStringLiteral(":") + QString::fromStdString(number);
}

} // namespace kestrune
