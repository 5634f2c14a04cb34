/*
 * Raises a thread by trying four steps in turn: real time from the scheduler, real time from
 * RealtimeKit, a nice value from the scheduler, then a nice value from RealtimeKit. The first one
 * granted ends the search. One shared Request travels through the asynchronous replies, gathers
 * the reasons for refusals and reports the outcome. Before RealtimeKit is asked for real time, the
 * process's real-time CPU limit must be lowered.
 */
#include "MorseApp/Instrument/Linux/RealtimePriority.h"

#include "MorseApp/Instrument/Linux/RealtimeKitReply.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kestrune {

// A raised level of -10 through RealtimeKit with the refusal "no" reads "nice -10 through
// RealtimeKit (no)". An ordinary result leaves out the level.
QString ThreadPriority::describe() const {
    const QString through = viaRealtimeKit ? QStringLiteral(" through RealtimeKit") : QString();
    const QString why = refusal.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(refusal);
    switch (kind) {
    case Kind::realTime:
        return QStringLiteral("real-time priority %1%2").arg(level).arg(through);
    case Kind::raised:
        return QStringLiteral("nice %1%2%3").arg(level).arg(through, why);
    case Kind::ordinary:
        break;
    }
    return QStringLiteral("ordinary%1").arg(why);
}

// The state of one raise call. Each pending reply handler shares ownership, so it outlives raise
// itself and goes when the last handler does.
struct RealtimePriority::Request {
    pid_t thread = 0;
    Wanted wanted;
    Done done;
    QString refusal;

    void finish(ThreadPriority::Kind kind, int level, bool viaRealtimeKit) {
        ThreadPriority priority;
        priority.kind = kind;
        priority.level = level;
        priority.viaRealtimeKit = viaRealtimeKit;
        // Real time is the best outcome, so what was refused on the way no longer matters; lesser
        // results keep the reasons.
        priority.refusal = kind == ThreadPriority::Kind::realTime ? QString() : refusal;
        if (done) {
            // Emptying done as it is taken keeps it from being called twice.
            std::exchange(done, nullptr)(priority);
        }
    }

    void refused(const QString& why) {
        // Reasons stay in the order they were met, as in "real time: ...; no system bus".
        refusal = refusal.isEmpty() ? why : refusal + QStringLiteral("; ") + why;
    }
};

namespace {

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString replyError(const QDBusMessage& reply) {
    return QStringLiteral("RealtimeKit: %1")
        .arg(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
}

// Errors and invalid messages both count as failed, as neither is a reply message.
bool failed(const QDBusMessage& reply) {
    return reply.type() != QDBusMessage::ReplyMessage;
}

} // namespace

RealtimePriority::Scheduler RealtimePriority::Scheduler::live() {
    Scheduler scheduler;
    scheduler.setRealTime = [](pid_t thread, int priority) {
        sched_param param{};
        param.sched_priority = priority;
        // The reset flag keeps children forked by the thread from inheriting its real-time class.
        return sched_setscheduler(thread, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0 ? 0
                                                                                         : errno;
    };
    // On Linux a thread id given with PRIO_PROCESS changes that thread's nice value alone.
    scheduler.setNice = [](pid_t thread, int nice) {
        return setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice) == 0 ? 0 : errno;
    };
    scheduler.limitRealTime = [](std::int64_t microseconds) {
        rlimit limit{};
        if (getrlimit(RLIMIT_RTTIME, &limit) != 0) {
            return errno;
        }
        const auto most = static_cast<rlim_t>(std::max<std::int64_t>(microseconds, 0));
        // An existing lower limit is kept: a hard limit of 100000 stays when 200000 is asked for,
        // while an unlimited one becomes 200000.
        limit.rlim_max = limit.rlim_max == RLIM_INFINITY ? most : std::min(limit.rlim_max, most);
        // The soft limit may not exceed the hard one, or setrlimit refuses the pair.
        limit.rlim_cur = limit.rlim_cur == RLIM_INFINITY ? limit.rlim_max
                                                         : std::min(limit.rlim_cur, limit.rlim_max);
        return setrlimit(RLIMIT_RTTIME, &limit) == 0 ? 0 : errno;
    };
    return scheduler;
}

RealtimePriority::RealtimePriority(QDBusConnection bus, Scheduler scheduler, int timeout,
                                   QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_scheduler(std::move(scheduler))
    , m_timeout(timeout) {}

RealtimePriority::~RealtimePriority() = default;

pid_t RealtimePriority::currentThread() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

ThreadPriority RealtimePriority::current(pid_t thread) {
    ThreadPriority priority;
    // The reset flag is reported as part of the policy and would spoil the comparison. A failed
    // call's -1 matches neither policy and falls through to the nice value.
    const int policy = sched_getscheduler(thread) & ~SCHED_RESET_ON_FORK;
    if (policy == SCHED_FIFO || policy == SCHED_RR) {
        sched_param param{};
        sched_getparam(thread, &param);
        priority.kind = ThreadPriority::Kind::realTime;
        priority.level = param.sched_priority;
        return priority;
    }
    // -1 is also a valid nice value, so only errno, cleared beforehand, shows a failure.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (errno == 0 && nice < 0) {
        priority.kind = ThreadPriority::Kind::raised;
        priority.level = nice;
    }
    return priority;
}

void RealtimePriority::raise(pid_t thread, Wanted wanted, Done done) {
    auto request = std::make_shared<Request>();
    request->thread = thread;
    request->wanted = wanted;
    request->done = std::move(done);
    const int refused = m_scheduler.setRealTime(thread, wanted.realTimePriority);
    if (refused == 0) {
        request->finish(ThreadPriority::Kind::realTime, wanted.realTimePriority, false);
        return;
    }
    request->refused(QStringLiteral("real time: %1").arg(errnoText(refused)));
    askRealTime(request);
}

void RealtimePriority::askRealTime(const std::shared_ptr<Request>& request) {
    // Without the bus only RealtimeKit is out of reach; the scheduler may still grant a nice
    // value.
    if (!m_bus.isConnected()) {
        request->refused(QStringLiteral("no system bus"));
        askNice(request);
        return;
    }
    // RealtimeKit grants real time only to a process that cannot run away with a core: its
    // real-time threads must be limited to RTTimeUSecMax of CPU time between two sleeps.
    call(property("RTTimeUSecMax"), [this, request](const QDBusMessage& reply) {
        if (failed(reply)) {
            request->refused(replyError(reply));
            askNice(request);
            return;
        }
        // A value that cannot be read becomes 0 and is refused together with zero and negative
        // limits.
        const qlonglong most = RealtimeKitReply::longLongProperty(reply.arguments()).value_or(0);
        if (most <= 0) {
            request->refused(QStringLiteral("RealtimeKit gave no time limit"));
            askNice(request);
            return;
        }
        // This applies to the whole process and stays lowered even if RealtimeKit then refuses the
        // thread.
        if (const int refused = m_scheduler.limitRealTime(most); refused != 0) {
            request->refused(QStringLiteral("RLIMIT_RTTIME: %1").arg(errnoText(refused)));
            askNice(request);
            return;
        }
        call(property("MaxRealtimePriority"), [this, request](const QDBusMessage& highest) {
            const auto allowed = RealtimeKitReply::intProperty(highest.arguments());
            if (failed(highest) || !allowed || *allowed < 1) {
                request->refused(failed(highest) ? replyError(highest)
                                                 : QStringLiteral("RealtimeKit allows no "
                                                                  "real-time priority"));
                askNice(request);
                return;
            }
            // Asks for no more than is allowed: 30 wanted with 20 allowed gives 20, and 1 wanted
            // stays 1.
            const int priority = std::min(request->wanted.realTimePriority, *allowed);
            QDBusMessage make =
                QDBusMessage::createMethodCall(service, path, interface, "MakeThreadRealtime");
            // The casts fix the D-Bus argument types, an unsigned 64-bit thread id and an unsigned
            // 32-bit priority, which must match the method's signature.
            make << QVariant::fromValue(static_cast<qulonglong>(request->thread))
                 << QVariant::fromValue(static_cast<uint>(priority));
            call(make, [this, request, priority](const QDBusMessage& made) {
                if (failed(made)) {
                    request->refused(replyError(made));
                    askNice(request);
                    return;
                }
                request->finish(ThreadPriority::Kind::realTime, priority, true);
            });
        });
    });
}

// The fallback for every refusal of real time. From here on the outcome is raised or ordinary.
void RealtimePriority::askNice(const std::shared_ptr<Request>& request) {
    const int refused = m_scheduler.setNice(request->thread, request->wanted.nice);
    if (refused == 0) {
        request->finish(ThreadPriority::Kind::raised, request->wanted.nice, false);
        return;
    }
    if (!m_bus.isConnected()) {
        request->finish(ThreadPriority::Kind::ordinary, 0, false);
        return;
    }
    call(property("MinNiceLevel"), [this, request](const QDBusMessage& lowest) {
        const auto least = RealtimeKitReply::intProperty(lowest.arguments());
        if (failed(lowest) || !least) {
            request->finish(ThreadPriority::Kind::ordinary, 0, false);
            return;
        }
        // A lower nice value is the stronger one, so the limit is a floor: -10 wanted with -5 as
        // the least gives -5.
        const int nice = std::max(request->wanted.nice, *least);
        // Zero or above would not raise the thread, so RealtimeKit is not asked.
        if (nice >= 0) {
            request->finish(ThreadPriority::Kind::ordinary, 0, false);
            return;
        }
        QDBusMessage make =
            QDBusMessage::createMethodCall(service, path, interface, "MakeThreadHighPriority");
        make << QVariant::fromValue(static_cast<qulonglong>(request->thread))
             << QVariant::fromValue(nice);
        // Last step of the chain: a refusal here leaves the thread ordinary.
        call(make, [request, nice](const QDBusMessage& made) {
            if (failed(made)) {
                request->refused(replyError(made));
                request->finish(ThreadPriority::Kind::ordinary, 0, false);
                return;
            }
            request->finish(ThreadPriority::Kind::raised, nice, true);
        });
    });
}

QDBusMessage RealtimePriority::property(const char* name) const {
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << QString::fromLatin1(interface) << QString::fromLatin1(name);
    return message;
}

void RealtimePriority::call(const QDBusMessage& message,
                            std::function<void(const QDBusMessage&)> reply) {
    // As a child of this object, a watcher still waiting is destroyed with it, and its reply
    // handler never runs.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, m_timeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, reply = std::move(reply)] {
        // Deleted later rather than now, because the watcher is still emitting the signal and its
        // reply is read next.
        watcher->deleteLater();
        reply(watcher->reply());
    });
}

} // namespace kestrune
