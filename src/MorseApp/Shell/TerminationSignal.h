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
// Only one may be started in a process at a time. Main thread only.
class TerminationSignal final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignal(std::function<void()> terminate, QObject* parent = nullptr);
    // Gives SIGTERM and SIGINT back the dispositions they had before start().
    ~TerminationSignal() override;
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

    // Installs the handler; a second call does nothing. False when the pipe or the handler
    // could not be set up (or another one is started), leaving SIGTERM's default action.
    bool start();
    bool started() const { return m_notifier != nullptr; }

private:
    static void handle(int signal);
    void drain();
    void closePipe();

    std::function<void()> m_terminate;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previousInterrupt {};
    struct sigaction m_previous {};
};

} // namespace kestrune
