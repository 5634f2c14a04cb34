#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestrune::test {

// What a forked child writes to `fd` until it closes its end, waited for at most `patienceMs`
// in all, so that a child stuck after the fork fails the case instead of hanging it. Closes `fd`.
inline std::string readUntilClosed(int fd, int patienceMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    std::string said;
    pollfd ready{fd, POLLIN, 0};
    while (std::chrono::steady_clock::now() < end && ::poll(&ready, 1, 100) >= 0) {
        if (ready.revents == 0) {
            continue;
        }
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return said;
}

// A program run by a test, started with fork and exec, its standard output read through a pipe
// and its standard error going where the test's goes. QProcess starts children the vfork way:
// the child runs in the test's memory until it execs, ThreadSanitizer takes the calls it makes
// there for the test thread's own, and from then on misses that thread's locks and reports
// races that are none. The child dies with the test; it is killed when dropped.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) {
            ::close(m_output);
        }
    }

    // Runs the child ahead of ordinary processes, where this user may (root, as CI runs): a
    // test's stand-in for the user's hand or display then keeps its timing on a machine busy
    // with other work. Elsewhere it runs as started.
    void runAhead() const {
        if (m_pid > 0) {
            setpriority(PRIO_PROCESS, static_cast<id_t>(m_pid), -10);
        }
    }

    // Starts `program` (a path, or a name found on PATH) with `arguments`, its environment this
    // process's with `environment` set on top. False when it could not be started. A test run in
    // one of GoogleTest's shards does not hand its shard on: a copy of the test executable started
    // with a filter runs that filter's cases.
    bool start(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string variable(*entry);
            bool replaced = variable.starts_with("GTEST_TOTAL_SHARDS=") ||
                            variable.starts_with("GTEST_SHARD_INDEX=");
            for (const auto& [name, value] : environment) {
                replaced = replaced || variable.starts_with(name + '=');
            }
            if (!replaced) {
                variables.push_back(variable);
            }
        }
        for (const auto& [name, value] : environment) {
            variables.push_back(name + '=' + value);
        }
        std::vector<char*> envp;
        for (std::string& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);

        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            return false;
        }
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0) {
            ::close(pipe[0]);
            ::close(pipe[1]);
            return false;
        }
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) {
                _exit(127);
            }
            dup2(pipe[1], STDOUT_FILENO); // dup2 clears close-on-exec on the copy
            execvpe(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        ::close(pipe[1]);
        m_output = pipe[0];
        m_pid = pid;
        return true;
    }

    // What the child has written since the last read, waiting at most `seconds` for some.
    // Empty once the child has closed its output.
    std::string read(double seconds) {
        if (m_output < 0) {
            return {};
        }
        pollfd ready{m_output, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(seconds * 1000)) <= 0) {
            return {};
        }
        char buffer[65536];
        const ssize_t count = ::read(m_output, buffer, sizeof buffer);
        if (count <= 0) {
            ::close(m_output);
            m_output = -1;
            return {};
        }
        return std::string(buffer, static_cast<std::size_t>(count));
    }

    // Whether the child may still write: its output is not closed yet.
    bool writing() const { return m_output >= 0; }

    // Everything the child writes until it closes its output, within `seconds`.
    std::string readAll(double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string all;
        while (m_output >= 0 && std::chrono::steady_clock::now() < deadline) {
            const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
            all += read(left.count());
        }
        return all;
    }

    // Waits at most `seconds` for the child to end; its wait status (WIFEXITED, WIFSIGNALED),
    // or none.
    std::optional<int> finish(double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (m_pid > 0) {
            int status = 0;
            const pid_t ended = waitpid(m_pid, &status, WNOHANG);
            if (ended == m_pid) {
                m_pid = -1;
                m_status = status;
                break;
            }
            if (ended < 0 || std::chrono::steady_clock::now() > deadline) {
                return std::nullopt;
            }
            // The bound of the wait; a child has no descriptor to wait on here.
            ::poll(nullptr, 0, 2);
        }
        return m_status;
    }

    // The child's process id while it runs; -1 before it started or after it ended.
    pid_t pid() const { return m_pid; }

    void kill(int signal) {
        if (m_pid > 0) {
            ::kill(m_pid, signal);
        }
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::optional<int> m_status;
};

} // namespace kestrune::test
