#include "MorseApp/Shell/TerminationSignal.h"

#include "MorseApp/Support/Waiting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

namespace kestrune {
namespace {

std::atomic<int> foreignHandlerRuns{0};

void foreignHandler(int) {
    foreignHandlerRuns.fetch_add(1);
}

// Keeps SIGTERM's and SIGINT's dispositions as they were before the test.
class SigtermScope {
public:
    SigtermScope() {
        sigaction(SIGTERM, nullptr, &m_saved);
        sigaction(SIGINT, nullptr, &m_savedInterrupt);
    }
    ~SigtermScope() {
        sigaction(SIGTERM, &m_saved, nullptr);
        sigaction(SIGINT, &m_savedInterrupt, nullptr);
    }

    static void install(void (*handler)(int)) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
    }
    static void (*current())(int) {
        struct sigaction now {};
        sigaction(SIGTERM, nullptr, &now);
        return now.sa_handler;
    }

private:
    struct sigaction m_saved {};
    struct sigaction m_savedInterrupt {};
};

void settle() {
    for (int k = 0; k < 20; ++k) {
        QCoreApplication::processEvents();
    }
}

// SIGTERM becomes one call of the action on the main loop, not in the handler; a second start
// changes nothing. Once it goes (the process quits), the signal stays taken: one that comes then,
// however many, neither ends the process nor reaches the old handler, nor blocks on the full pipe,
// nor runs the next owner's action.
TEST(TerminationSignal, SigtermRunsTheActionOnTheMainLoopAndStaysTakenAfterItGoes) {
    SigtermScope scope;
    SigtermScope::install(&foreignHandler);
    foreignHandlerRuns = 0;
    int terminations = 0;
    {
        TerminationSignal signal([&terminations] { ++terminations; });
        ASSERT_TRUE(signal.start());
        ASSERT_TRUE(signal.start());
        EXPECT_TRUE(signal.started());
        EXPECT_NE(SigtermScope::current(), &foreignHandler);

        ASSERT_EQ(std::raise(SIGTERM), 0);
        EXPECT_EQ(terminations, 0) << "the handler itself must not run the action";
        ASSERT_TRUE(test::waitUntil([&] { return terminations > 0; }));
        settle();
        EXPECT_EQ(terminations, 1);

        ASSERT_EQ(std::raise(SIGTERM), 0);
        ASSERT_TRUE(test::waitUntil([&] { return terminations > 1; }));
        settle();
        EXPECT_EQ(terminations, 2);

        // Only one handler can own the signal.
        TerminationSignal other([] {});
        EXPECT_FALSE(other.start());
        EXPECT_FALSE(other.started());
    }
    EXPECT_NE(SigtermScope::current(), &foreignHandler);
    EXPECT_NE(SigtermScope::current(), SIG_DFL);
    // More than a pipe holds (64 KiB), so that a handler that waited on it would hang here.
    for (int k = 0; k < 70'000; ++k) {
        ASSERT_EQ(std::raise(k % 2 == 0 ? SIGTERM : SIGINT), 0);
    }
    settle();
    EXPECT_EQ(terminations, 2);
    EXPECT_EQ(foreignHandlerRuns.load(), 0);

    int later = 0;
    TerminationSignal next([&later] { ++later; });
    ASSERT_TRUE(next.start());
    settle();
    EXPECT_EQ(later, 0) << "a signal taken while no one read quit the next owner";
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(test::waitUntil([&] { return later > 0; }));
    settle();
    EXPECT_EQ(later, 1);
}

TEST(TerminationSignal, UnstartedItLeavesTheDispositionAlone) {
    SigtermScope scope;
    SigtermScope::install(&foreignHandler);
    {
        TerminationSignal signal([] {});
        EXPECT_EQ(SigtermScope::current(), &foreignHandler);
    }
    EXPECT_EQ(SigtermScope::current(), &foreignHandler);
}

// SIGINT (Ctrl+C in the terminal it was started from) quits the same way, so that a quit by it
// gives back what the process lent the session, and stays taken as SIGTERM does.
TEST(TerminationSignal, SigintQuitsTheSameWay) {
    struct sigaction saved {};
    sigaction(SIGINT, nullptr, &saved);
    struct sigaction foreign {};
    foreign.sa_handler = &foreignHandler;
    sigemptyset(&foreign.sa_mask);
    sigaction(SIGINT, &foreign, nullptr);
    foreignHandlerRuns = 0;
    int terminations = 0;
    {
        TerminationSignal signal([&terminations] { ++terminations; });
        ASSERT_TRUE(signal.start());
        ASSERT_EQ(std::raise(SIGINT), 0);
        EXPECT_TRUE(test::waitUntil([&] { return terminations > 0; }));
    }
    ASSERT_EQ(std::raise(SIGINT), 0);
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, &foreignHandler);
    EXPECT_EQ(foreignHandlerRuns.load(), 0);
    sigaction(SIGINT, &saved, nullptr);
}

} // namespace
} // namespace kestrune
