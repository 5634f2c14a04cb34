#include "MorseApp/Shell/TerminationSignal.h"

#include "MorseApp/Shell/LogCategories.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace kestrune {

namespace {

// The pipe's write end the handler uses; -1 until the first start. Made once and never closed,
// so that a signal that comes while its reader goes, on whichever thread, never writes to a
// closed or reused descriptor. Lock-free, so the handler may read it.
std::atomic<int> handlerPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);
// Its read end, kept open with it: a pipe without a reader would raise SIGPIPE in the handler.
// Main thread only, as is whether a started TerminationSignal reads it.
int pipeReadEnd = -1;
bool pipeRead = false;

} // namespace

TerminationSignal::TerminationSignal(std::function<void()> terminate, QObject* parent)
    : QObject(parent)
    , m_terminate(std::move(terminate)) {}

TerminationSignal::~TerminationSignal() {
    if (started()) {
        // The handler stays: the process is quitting, and a second signal must not end it
        // with the default action before its teardown is over. What it writes from now on is
        // read by no one.
        delete m_notifier;
        m_notifier = nullptr;
        pipeRead = false;
    }
}

bool TerminationSignal::start() {
    if (started()) {
        return true;
    }
    if (pipeRead) {
        qCWarning(appLog, "termination signal not installed: another handler is installed");
        return false;
    }
    if (handlerPipe.load() == -1) {
        int ends[2];
        // Non-blocking: a handler must never wait on a full pipe, and draining must not block.
        if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
            qCWarning(appLog, "termination signal not installed: %s", std::strerror(errno));
            return false;
        }
        pipeReadEnd = ends[0];
        handlerPipe.store(ends[1]);
    }
    // A signal taken while no one read is not this owner's to act on.
    drain();

    struct sigaction previous {};
    if (!install(SIGTERM, &previous)) {
        qCWarning(appLog, "termination signal not installed: %s", std::strerror(errno));
        return false;
    }
    if (!install(SIGINT, nullptr)) {
        qCWarning(appLog, "interrupt signal not installed: %s", std::strerror(errno));
        sigaction(SIGTERM, &previous, nullptr);
        return false;
    }
    m_notifier = new QSocketNotifier(pipeReadEnd, QSocketNotifier::Read, this);
    pipeRead = true;
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        drain();
        if (m_terminate) {
            m_terminate();
        }
    });
    return true;
}

bool TerminationSignal::install(int signal, struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = &TerminationSignal::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(signal, &action, previous) == 0;
}

void TerminationSignal::handle(int) {
    const int saved = errno;
    const int fd = handlerPipe.load();
    if (fd != -1) {
        const char byte = 1;
        // A full pipe already holds a wake-up; nothing is lost by dropping this one.
        [[maybe_unused]] const ssize_t written = write(fd, &byte, 1);
    }
    errno = saved;
}

void TerminationSignal::drain() {
    char bytes[64];
    while (read(pipeReadEnd, bytes, sizeof bytes) > 0) {
    }
}

} // namespace kestrune
