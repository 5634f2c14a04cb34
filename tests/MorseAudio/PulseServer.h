#pragma once

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrune::test {

// A child process whose output goes to a file; killed and reaped when it is dropped.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { kill(SIGKILL); }

    // Starts `arguments` (the program first, found on PATH) with `environment` added, its
    // standard output and error written to the two files.
    bool spawn(const std::vector<std::string>& arguments,
               const std::vector<std::pair<std::string, std::string>>& environment,
               const std::string& outputFile, const std::string& errorFile) {
        kill(SIGKILL);
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0) {
            return false;
        }
        if (pid == 0) {
            // Dies with the test, so that a failed test leaves no server behind.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) {
                _exit(127);
            }
            for (const auto& [name, value] : environment) {
                setenv(name.c_str(), value.c_str(), 1);
            }
            const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (out < 0 || err < 0) {
                _exit(126);
            }
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            close(out);
            close(err);
            std::vector<char*> argv;
            for (const auto& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        m_pid = pid;
        return true;
    }

    bool running() {
        if (m_pid <= 0) {
            return false;
        }
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    // Waits at most `seconds` for the child to end; its exit status, or none.
    std::optional<int> wait(double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::nullopt;
    }

    // Sends `signal` and reaps the child. One that outlives a gentler signal by five seconds
    // is killed, and the test's output says so.
    void kill(int signal) {
        if (m_pid <= 0) {
            return;
        }
        ::kill(m_pid, signal);
        if (signal != SIGKILL && !wait(5)) {
            std::fprintf(stderr, "child %d did not end within 5 s of signal %d: killed\n",
                         static_cast<int>(m_pid), signal);
            ::kill(m_pid, SIGKILL);
        }
        if (m_pid > 0) {
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

    // Sends `signal` and nothing more.
    void signal(int signal) const {
        if (m_pid > 0) {
            ::kill(m_pid, signal);
        }
    }

private:
    pid_t m_pid = -1;
};

// The pitch of the tone between samples `first` and `last` of a recording at `rate`, from the
// median period between its upward zero crossings (found between samples); 0 with fewer than
// two periods. A server starved of time on a loaded machine may drop a few samples without
// leaving silence, which changes the one period they fell in; a wrong pitch or rate changes them
// all.
inline double medianPitch(const std::vector<float>& samples, std::size_t first, std::size_t last,
                          double rate) {
    std::vector<double> periods;
    double crossing = -1;
    for (std::size_t i = first + 1; i <= last && i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            const double at =
                static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (crossing >= 0) {
                periods.push_back(at - crossing);
            }
            crossing = at;
        }
    }
    if (periods.size() < 2) {
        return 0;
    }
    const auto middle = periods.begin() + static_cast<long>(periods.size() / 2);
    std::nth_element(periods.begin(), middle, periods.end());
    return rate / *middle;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A PulseAudio server of the test's own, on a private socket, with one mono float 48 kHz null
// sink "kestrune_null" whose monitor can be recorded.
class PulseServer {
public:
    static constexpr const char* sinkName = "kestrune_null";
    // How long the server may take to start or to carry out a command on a machine busy with
    // other work; only a failing run waits it out.
    static constexpr int answerBound = 30; // s

    explicit PulseServer(const QTemporaryDir& folder)
        : m_folder(folder.path().toStdString()) {}

    std::string address() const { return "unix:" + m_folder + "/native"; }
    std::string folder() const { return m_folder; }

    // Starts the server and waits until it takes connections, at most `answerBound`. The error
    // says why it did not come up. `options` go before the modules ("--realtime=no").
    std::optional<std::string> start(const std::vector<std::string>& options = {}) {
        // No memfd: with it, a block of the tested stream that the null sink passes as it is to
        // a monitor's recorder cannot be sent to that client, and PulseAudio 16 then aborts in
        // memblock_replace_import once the stream is gone (seen as a new default sink took
        // over). Clients share memory through POSIX shm instead, as before memfd.
        std::vector<std::string> arguments{
            "pulseaudio",     "--daemonize=no",    "--exit-idle-time=-1", "-n",
            "--system=false", "--use-pid-file=no", "--log-target=stderr", "--enable-memfd=no"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(std::string("--load=module-null-sink sink_name=") + sinkName +
                            " rate=48000 channels=1 format=float32le");
        arguments.push_back(
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + m_folder + "/native");
        const bool spawned = m_process.spawn(arguments,
                                             {{"PULSE_RUNTIME_PATH", m_folder},
                                              {"XDG_RUNTIME_DIR", m_folder},
                                              {"PULSE_STATE_PATH", m_folder},
                                              {"HOME", m_folder}},
                                             m_folder + "/server.out", m_folder + "/server.log");
        if (!spawned) {
            return "could not start pulseaudio";
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(answerBound);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!m_process.running()) {
                return "pulseaudio exited at start: " + readText(m_folder + "/server.log");
            }
            if (acceptsConnections()) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_process.kill(SIGKILL);
        return "pulseaudio did not take connections within " + std::to_string(answerBound) +
               " s: " + readText(m_folder + "/server.log");
    }

    // Runs pactl on this server; true when it succeeded within `answerBound`.
    bool control(std::vector<std::string> arguments) const { return query(arguments).has_value(); }
    // The same, with what pactl printed.
    std::optional<std::string> query(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"pactl", "--server=" + address()});
        Child pactl;
        if (!pactl.spawn(arguments, {}, m_folder + "/pactl.out", m_folder + "/pactl.log") ||
            pactl.wait(answerBound) != 0) {
            return std::nullopt;
        }
        return readText(m_folder + "/pactl.out");
    }

    // Ends the server at once, as a crash would.
    void kill() { m_process.kill(SIGKILL); }
    // Stops the whole server, as a busy machine stalls it, or lets it run on.
    void hold(bool held) const { m_process.signal(held ? SIGSTOP : SIGCONT); }
    // Whether the server still runs, and if not, its last words: a failed wait says which.
    std::string state() {
        return m_process.running() ? std::string("the server runs")
                                   : "the server has ended: " + readText(m_folder + "/server.log");
    }

private:
    bool acceptsConnections() const {
        const std::string path = m_folder + "/native";
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        const bool connected =
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return connected;
    }

    std::string m_folder;
    Child m_process;
};

// Records the null sink's monitor with parec into a file, as mono float samples at 48 kHz. The
// recorder's latency is the longest the sink may buffer: a short one holds the sink on short
// buffers, a long one (desktopLatencyMs) lets it run on what its streams ask for, as a desktop's
// device does.
class MonitorRecording {
public:
    static constexpr int desktopLatencyMs = 2000;

    MonitorRecording(const PulseServer& server, const std::string& name,
                     const std::string& sink = PulseServer::sinkName, int latencyMs = 10)
        : m_path(server.folder() + "/" + name + ".raw") {
        m_started = m_process.spawn({"parec", "--server=" + server.address(),
                                     "--device=" + sink + ".monitor", "--format=float32le",
                                     "--rate=48000", "--channels=1", "--raw",
                                     "--latency-msec=" + std::to_string(latencyMs)},
                                    {}, m_path, m_path + ".log");
    }

    bool started() const { return m_started; }

    // The samples recorded so far, from the `from`th on.
    std::vector<float> samples(std::size_t from = 0) const {
        std::ifstream in(m_path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        const std::size_t count = bytes.size() / sizeof(float);
        std::vector<float> samples(count > from ? count - from : 0);
        if (samples.empty()) {
            return samples;
        }
        std::memcpy(samples.data(), bytes.data() + from * sizeof(float),
                    samples.size() * sizeof(float));
        return samples;
    }

    // Waits, at most `seconds`, until the recording grows. A null sink that was idle renders
    // up to two seconds ahead and takes in new streams only after that; once a low-latency
    // recording gets data, the sink runs in small blocks.
    bool waitUntilFlowing(double seconds) const {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!samples().empty()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    void stop() { m_process.kill(SIGTERM); }

private:
    std::string m_path;
    Child m_process;
    bool m_started = false;
};

} // namespace kestrune::test
