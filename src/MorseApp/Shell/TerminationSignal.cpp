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

// The write end the handler uses; -1 while no handler is installed. Lock-free, so the handler
// may read it.
std::atomic<int> handlerPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

} // namespace

TerminationSignal::TerminationSignal(std::function<void()> terminate, QObject* parent)
    : QObject(parent)
    , m_terminate(std::move(terminate)) {}

TerminationSignal::~TerminationSignal() {
    if (started()) {
        sigaction(SIGTERM, &m_previous, nullptr);
        sigaction(SIGINT, &m_previousInterrupt, nullptr);
        handlerPipe.store(-1);
        delete m_notifier;
        m_notifier = nullptr;
    }
    closePipe();
}

bool TerminationSignal::start() {
    if (started()) {
        return true;
    }
    if (handlerPipe.load() != -1) {
        qCWarning(appLog, "termination signal not installed: another handler is installed");
        return false;
    }
    int ends[2];
    // Non-blocking: a handler must never wait on a full pipe, and draining must not block.
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        qCWarning(appLog, "termination signal not installed: %s", std::strerror(errno));
        return false;
    }
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    handlerPipe.store(m_writeEnd);

    struct sigaction action {};
    action.sa_handler = &TerminationSignal::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGTERM, &action, &m_previous) != 0) {
        qCWarning(appLog, "termination signal not installed: %s", std::strerror(errno));
        handlerPipe.store(-1);
        closePipe();
        return false;
    }
    if (sigaction(SIGINT, &action, &m_previousInterrupt) != 0) {
        qCWarning(appLog, "interrupt signal not installed: %s", std::strerror(errno));
        sigaction(SIGTERM, &m_previous, nullptr);
        handlerPipe.store(-1);
        closePipe();
        return false;
    }
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        drain();
        if (m_terminate) {
            m_terminate();
        }
    });
    return true;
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
    while (read(m_readEnd, bytes, sizeof bytes) > 0) {
    }
}

void TerminationSignal::closePipe() {
    for (int* fd : {&m_readEnd, &m_writeEnd}) {
        if (*fd != -1) {
            close(*fd);
            *fd = -1;
        }
    }
}

} // namespace kestrune
