/*
 * Checks how a thread's priority is raised: the system scheduler is asked first, RealtimeKit over
 * D-Bus next, and a nice value is the last resort. The fixture starts a message bus of its own and
 * connects to it twice, once for a fake RealtimeKit and once for the client under test, while a
 * fake scheduler answers with errno values the test sets. A test sets these answers, puts the
 * service name on the bus if RealtimeKit is to be found, raises the priority and checks the
 * outcome and the requests recorded. A last test reads priorities back from real threads.
 */
#include "MorseApp/Instrument/Linux/RealtimePriority.h"

#include "MorseApp/Support/Waiting.h"
#include "Support/ChildProcess.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>

namespace kestrune {

// A service that answers like RealtimeKit on a private bus: the machines the tests run on have
// no system bus with RealtimeKit and its authority, so the client's requests are checked here.
class FakeRealtimeKit final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
    Q_PROPERTY(int MaxRealtimePriority READ maxRealtimePriority)
    Q_PROPERTY(int MinNiceLevel READ minNiceLevel)
    Q_PROPERTY(qlonglong RTTimeUSecMax READ rtTimeUSecMax)

public:
    struct Call {
        QString method;
        qulonglong thread = 0;
        int priority = 0;
    };

    int maxRealtimePriority() const { return maxPriority; }
    int minNiceLevel() const { return minNice; }
    qlonglong rtTimeUSecMax() const { return rtTimeMax; }

    // The limits the client reads as properties. With these a wanted priority of 30 must come down
    // to 20, while a wanted nice value of -10 lies within -15 and is asked for unchanged.
    int maxPriority = 20;
    int minNice = -15;
    qlonglong rtTimeMax = 200000;
    bool refuseRealTime = false;
    bool refuseNice = false;
    bool silent = false; // never answers
    std::vector<Call> calls;

public slots:
    // Qt exports a slot under its own name and matches the argument types as well, so the
    // capitals, the 64-bit thread and the unsigned priority here are part of the D-Bus interface.
    void MakeThreadRealtime(qulonglong thread, uint priority) {
        answer("MakeThreadRealtime", thread, static_cast<int>(priority), refuseRealTime);
    }
    void MakeThreadHighPriority(qulonglong thread, int priority) {
        answer("MakeThreadHighPriority", thread, priority, refuseNice);
    }

private:
    // Records the request before it picks a reply, so refused and unanswered requests show up in
    // calls too. When neither branch is taken, Qt sends the empty reply of a void slot, which
    // grants the request.
    void answer(const QString& method, qulonglong thread, int priority, bool refuse) {
        calls.push_back({method, thread, priority});
        if (silent) {
            // Marking the reply as delayed stops Qt from sending one when the slot returns. As
            // none is sent later, the caller runs into its time-out.
            setDelayedReply(true);
        } else if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Operation not permitted"));
        }
    }
};

namespace {

using Kind = ThreadPriority::Kind;

// A message bus of the test's own, on a socket in a temporary folder.
class PrivateBus {
public:
    // Writes the bus configuration, starts the daemon and waits for the address it prints. If the
    // file can't be opened or the daemon can't be started, the address stays empty, which SetUp
    // turns into a failure.
    PrivateBus() {
        const QString config = m_dir.filePath("bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            return;
        }
        file.write(
            QStringLiteral(
                R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                .arg(m_dir.filePath("bus"))
                .toUtf8());
        // The daemon reads this file as it starts, so the buffered text must be written out first.
        file.close();
        // Started with fork and exec: QProcess's vfork start blinds ThreadSanitizer.
        if (!m_daemon.start("dbus-daemon", {"--config-file=" + config.toStdString(), "--nofork",
                                            "--print-address"})) {
            return;
        }
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The address may come in pieces, so text is gathered up to the first newline. The loop
        // also ends when the daemon no longer writes or after five seconds; with nothing printed
        // the address stays empty.
        while (line.find('\n') == std::string::npos && m_daemon.writing() &&
               std::chrono::steady_clock::now() < deadline) {
            line += m_daemon.read(0.1);
        }
        m_address = QString::fromStdString(line.substr(0, line.find('\n'))).trimmed();
    }
    // Ends the daemon before the members go, because the temporary folder removed with them holds
    // its configuration and its socket.
    ~PrivateBus() {
        m_daemon.kill(SIGTERM);
        m_daemon.finish(5);
    }
    const QString& address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    test::ChildProcess m_daemon;
    QString m_address;
};

// The scheduler's calls, each answered with a set errno (0 grants) and recorded.
struct FakeScheduler {
    // The defaults are those of an ordinary user: both real time and a raised nice value are
    // refused, while the CPU time limit may be set.
    int realTime = EPERM;
    int nice = EACCES;
    int limit = 0;
    std::vector<std::int64_t> limits;
    std::vector<std::pair<pid_t, int>> niceCalls;

    // The functions keep this object's address, so it must outlive the RealtimePriority that calls
    // them. Assigning a fresh FakeScheduler resets the answers in place and leaves that address
    // valid.
    RealtimePriority::Scheduler scheduler() {
        RealtimePriority::Scheduler s;
        s.setRealTime = [this](pid_t, int) { return realTime; };
        s.setNice = [this](pid_t thread, int value) {
            niceCalls.emplace_back(thread, value);
            return nice;
        };
        s.limitRealTime = [this](std::int64_t microseconds) {
            limits.push_back(microseconds);
            return limit;
        };
        return s;
    }
};

struct RealtimePriorityTest : testing::Test {
    void SetUp() override {
        if (bus.address().isEmpty()) {
            FAIL() << "dbus-daemon did not start (scripts/setup installs it)";
        }
        // The two names differ because Qt hands back the existing connection for a name it knows;
        // the requests must travel over the bus between two separate connections.
        service = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("rtkit-service")));
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(bus.address(), QStringLiteral("rtkit-client")));
        ASSERT_TRUE(service->isConnected());
        ASSERT_TRUE(client->isConnected());
        ASSERT_TRUE(service->registerObject(RealtimePriority::path, &rtkit,
                                            QDBusConnection::ExportAllSlots |
                                                QDBusConnection::ExportAllProperties));
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("rtkit-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("rtkit-client"));
    }

    void offerService() { ASSERT_TRUE(service->registerService(RealtimePriority::service)); }

    // Raises with the given answers and waits for the outcome.
    std::optional<ThreadPriority> raise(int timeout = RealtimePriority::answerTimeout) {
        RealtimePriority priority(*client, system.scheduler(), timeout);
        std::optional<ThreadPriority> got;
        int heard = 0;
        priority.raise(4242, RealtimePriority::Wanted{30, -10}, [&](const ThreadPriority& p) {
            got = p;
            ++heard;
        });
        test::waitUntil([&] { return got.has_value(); });
        // At most one answer is allowed. None at all leaves the result empty, which the callers
        // assert against.
        EXPECT_LE(heard, 1);
        return got;
    }

    // Declared first and so destroyed last: the daemon outlives both connections to it.
    PrivateBus bus;
    std::unique_ptr<QDBusConnection> service;
    std::unique_ptr<QDBusConnection> client;
    FakeRealtimeKit rtkit;
    FakeScheduler system;
};

TEST_F(RealtimePriorityTest, TheSchedulerIsAskedFirstAndRealtimeKitOnlyWhenItRefuses) {
    offerService();
    system.realTime = 0;
    const auto got = raise();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->kind, Kind::realTime);
    EXPECT_EQ(got->level, 30);
    EXPECT_FALSE(got->viaRealtimeKit);
    EXPECT_TRUE(rtkit.calls.empty());
    EXPECT_TRUE(system.limits.empty());
}

TEST_F(RealtimePriorityTest, AnOrdinaryUserGetsRealTimeThroughRealtimeKitWithinItsRules) {
    offerService();
    // Differs from the fake's default of 200000, so the limit checked below shows that the
    // property was read.
    rtkit.rtTimeMax = 150000;
    const auto got = raise();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->kind, Kind::realTime);
    EXPECT_TRUE(got->viaRealtimeKit);
    // Its highest priority, not the one wanted, and the CPU time limit set before the request.
    EXPECT_EQ(got->level, 20);
    EXPECT_EQ(system.limits, std::vector<std::int64_t>{150000});
    ASSERT_EQ(rtkit.calls.size(), 1u);
    EXPECT_EQ(rtkit.calls[0].method, "MakeThreadRealtime");
    EXPECT_EQ(rtkit.calls[0].thread, 4242u);
    EXPECT_EQ(rtkit.calls[0].priority, 20);
    EXPECT_EQ(got->describe(), "real-time priority 20 through RealtimeKit");
}

// Whatever is refused, the thread ends with the best that is left, and the log says why.
TEST_F(RealtimePriorityTest, RefusalsFallBackToANiceValueAndThenToNothing) {
    // One row: service to refuseNice are the answers given, kind to methods the outcome expected.
    // Direct real time is refused in every row through the FakeScheduler default.
    struct Case {
        const char* name;
        bool service;
        bool refuseRealTime;
        int limit;
        int nice;
        bool refuseNice;
        Kind kind;
        int level;
        bool viaRealtimeKit;
        std::vector<QString> methods;
    };
    const std::vector<Case> cases = {
        {"refused real time, nice allowed",
         true,
         true,
         0,
         0,
         false,
         Kind::raised,
         -10,
         false,
         {"MakeThreadRealtime"}},
        {"refused real time and nice: nice from RealtimeKit",
         true,
         true,
         0,
         EACCES,
         false,
         Kind::raised,
         -10,
         true,
         {"MakeThreadRealtime", "MakeThreadHighPriority"}},
        {"the time limit cannot be set",
         true,
         false,
         EPERM,
         EACCES,
         false,
         Kind::raised,
         -10,
         true,
         {"MakeThreadHighPriority"}},
        {"everything refused",
         true,
         true,
         0,
         EACCES,
         true,
         Kind::ordinary,
         0,
         false,
         {"MakeThreadRealtime", "MakeThreadHighPriority"}},
        {"no RealtimeKit, nice allowed", false, false, 0, 0, false, Kind::raised, -10, false, {}},
        {"no RealtimeKit, nothing allowed",
         false,
         false,
         0,
         EACCES,
         false,
         Kind::ordinary,
         0,
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is made once for the whole table, so each row first undoes what the row
        // before it set or recorded.
        rtkit.calls.clear();
        rtkit.refuseRealTime = c.refuseRealTime;
        rtkit.refuseNice = c.refuseNice;
        system = FakeScheduler{};
        system.limit = c.limit;
        system.nice = c.nice;
        if (c.service) {
            offerService();
        } else {
            service->unregisterService(RealtimePriority::service);
        }
        const auto got = raise();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->kind, c.kind);
        EXPECT_EQ(got->level, c.level);
        EXPECT_EQ(got->viaRealtimeKit, c.viaRealtimeKit);
        EXPECT_FALSE(got->refusal.isEmpty());
        std::vector<QString> methods;
        for (const auto& call : rtkit.calls) {
            methods.push_back(call.method);
            EXPECT_EQ(call.thread, 4242u);
        }
        EXPECT_EQ(methods, c.methods);
        if (!c.methods.empty() && c.methods.back() == "MakeThreadHighPriority") {
            EXPECT_EQ(rtkit.calls.back().priority, -10);
        }
    }
}

TEST_F(RealtimePriorityTest, ARealtimeKitThatNeverAnswersIsGivenUpAfterItsTimeOut) {
    offerService();
    // Only replies to the two methods are held back; the property reads still get theirs. The
    // scheduler then grants the nice value, so the result is raised without RealtimeKit.
    rtkit.silent = true;
    system.nice = 0;
    const auto got = raise(300);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->kind, Kind::raised);
    EXPECT_FALSE(got->viaRealtimeKit);
}

TEST_F(RealtimePriorityTest, WithoutABusTheSchedulerAloneDecides) {
    // Qt gives an unconnected object for a name it doesn't know, so there is no request to wait
    // for and the callback runs inside raise().
    RealtimePriority priority(QDBusConnection(QStringLiteral("no such connection")),
                              system.scheduler());
    std::optional<ThreadPriority> got;
    priority.raise(4242, {}, [&](const ThreadPriority& p) { got = p; });
    ASSERT_TRUE(got.has_value()) << "decided at once";
    EXPECT_EQ(got->kind, Kind::ordinary);
    EXPECT_EQ(got->describe(), "ordinary (real time: Operation not permitted; no system bus)");
}

TEST_F(RealtimePriorityTest, NothingIsHeardAfterTheRequesterIsGone) {
    offerService();
    rtkit.silent = true;
    bool heard = false;
    {
        RealtimePriority priority(*client, system.scheduler(), 200);
        priority.raise(4242, {}, [&](const ThreadPriority&) { heard = true; });
    }
    // Past the time-out, after which a living requester would have heard of it.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 600) {
        // A late answer or time-out would arrive through the event loop, so sleeping here instead
        // would prove nothing.
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(heard);
}

// Rows the process may not set (an ordinary user raising a priority) are left out.
TEST(ThreadPriorityTest, TheSchedulerSaysWhatAThreadRunsAt) {
    struct Case {
        int policy;
        int value; // priority for a real-time policy, else nice
        Kind kind;
        int level;
    };
    for (const Case& c : std::vector<Case>{{SCHED_FIFO, 3, Kind::realTime, 3},
                                           {SCHED_RR, 2, Kind::realTime, 2},
                                           {SCHED_OTHER, -3, Kind::raised, -3},
                                           {SCHED_OTHER, 4, Kind::ordinary, 0}}) {
        SCOPED_TRACE(c.value);
        std::optional<ThreadPriority> seen;
        bool allowed = false;
        // A thread of its own takes the new priority with it when it ends, so neither the test
        // runner nor the next row is affected.
        std::thread probe([&] {
            const pid_t self = RealtimePriority::currentThread();
            sched_param param{};
            if (c.policy == SCHED_OTHER) {
                // On Linux this sets the nice value of the one thread with that id, not of the
                // whole process.
                allowed = setpriority(PRIO_PROCESS, static_cast<id_t>(self), c.value) == 0;
            } else {
                param.sched_priority = c.value;
                allowed = sched_setscheduler(self, c.policy, &param) == 0;
            }
            // Read while the thread still runs, since its id names nothing once it has ended. The
            // join below makes the plain variables readable on the test's thread.
            seen = RealtimePriority::current(self);
        });
        probe.join();
        if (!allowed) {
            continue;
        }
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->kind, c.kind);
        // A nice value above 0 counts as ordinary, so 4 comes back as level 0.
        EXPECT_EQ(seen->level, c.level);
    }
}

} // namespace
} // namespace kestrune

#include "RealtimePriorityTest.moc"
