#pragma once

#include <QObject>

#include <csignal>
#include <functional>

class QSocketNotifier;

namespace kestrune {

// Turns SIGTERM and SIGINT into an ordinary quit, so that what the process lent the session (a
// remapped key) is given back. A signal handler may do next to nothing, so it only
// writes one byte to a self-pipe; the pipe's read end wakes the main loop, which runs
// `terminate` there. (Ignoring the signal and watching for it does not work here: an ignored
// signal is discarded before anyone can see it.)
//
// Once started, the signals stay taken until the process ends, its teardown included: a second
// signal while the process quits is ignored, never the default action that would end it with
// 143 half torn down. A handler rather than SIG_IGN, since an ignored signal stays ignored in
// a program this process starts.
//
// Only one may be started in a process at a time. Main thread only.
class TerminationSignal final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignal(std::function<void()> terminate, QObject* parent = nullptr);
    // Stops running `terminate`; the signals stay taken, and one that comes later is ignored.
    ~TerminationSignal() override;
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

    // Installs the handler; a second call does nothing. False when the pipe or the handler
    // could not be set up (or another one is started), leaving SIGTERM's default action.
    bool start();
    bool started() const { return m_notifier != nullptr; }

private:
    static bool install(int signal, struct sigaction* previous);
    static void handle(int signal);
    static void drain();

    std::function<void()> m_terminate;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace kestrune
