#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>

class QDBusMessage;

namespace kestrune {

// What a thread runs at, as the log and the benchmarks report it.
struct ThreadPriority {
    enum class Kind { ordinary, raised, realTime };

    Kind kind = Kind::ordinary;
    int level = 0;               // the real-time priority; the nice value when raised
    bool viaRealtimeKit = false; // granted by RealtimeKit rather than by the scheduler itself
    QString refusal;             // why nothing better was had, when something was refused

    // "real-time priority 1 through RealtimeKit", "nice -10 (real-time: ...)", "ordinary".
    QString describe() const;
};

// Raises a keying thread the way a desktop allows it. The scheduler is asked first (it grants a
// real-time class only to a privileged process); then RealtimeKit over the system bus, the
// service through which sound servers and audio applications get real-time priority as ordinary
// users: the process limits its real-time threads' CPU time to RealtimeKit's RLIMIT_RTTIME and
// asks for the thread by its id. Where that is refused too, a raised nice value, again first
// from the scheduler and then from RealtimeKit. Nothing here blocks: RealtimeKit is asked
// asynchronously and the outcome is handed on when it is known.
//
// Main thread (the thread of the bus connection's event loop).
class RealtimePriority final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* service = "org.freedesktop.RealtimeKit1";
    static constexpr const char* path = "/org/freedesktop/RealtimeKit1";
    static constexpr const char* interface = "org.freedesktop.RealtimeKit1";
    // How long RealtimeKit may take to answer one call, in milliseconds.
    static constexpr int answerTimeout = 2000;

    struct Wanted {
        int realTimePriority = 1; // SCHED_FIFO priority
        int nice = -10;           // where real time is not had
    };

    // The process's own scheduler calls, apart so that tests can refuse them. Each returns 0 or
    // the errno of its refusal.
    struct Scheduler {
        std::function<int(pid_t thread, int priority)> setRealTime; // SCHED_FIFO, reset on fork
        std::function<int(pid_t thread, int nice)> setNice;
        // Lowers RLIMIT_RTTIME (soft and hard) to at most `microseconds`.
        std::function<int(std::int64_t microseconds)> limitRealTime;

        static Scheduler live();
    };

    using Done = std::function<void(const ThreadPriority&)>;

    // `bus` is the system bus in the application, a private one in tests; a bus that is not
    // connected means no RealtimeKit.
    explicit RealtimePriority(QDBusConnection bus, Scheduler scheduler = Scheduler::live(),
                              int timeout = answerTimeout, QObject* parent = nullptr);
    ~RealtimePriority() override;

    // Raises `thread`, a thread of this process, as far as it is allowed. `done` hears what it
    // got, once, on this object's thread: at once when the scheduler decided, later when
    // RealtimeKit was asked. Nothing is heard after this object is gone.
    void raise(pid_t thread, Wanted wanted, Done done);

    // The calling thread's id.
    static pid_t currentThread();
    // What `thread` of this process runs at now, read from the scheduler.
    static ThreadPriority current(pid_t thread);

private:
    struct Request;

    void askRealTime(const std::shared_ptr<Request>& request);
    void askNice(const std::shared_ptr<Request>& request);
    // Calls RealtimeKit and hands its reply (or error) on.
    void call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> reply);
    QDBusMessage property(const char* name) const;

    QDBusConnection m_bus;
    Scheduler m_scheduler;
    int m_timeout;
};

} // namespace kestrune
