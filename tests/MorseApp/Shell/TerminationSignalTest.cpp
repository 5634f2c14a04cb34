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

// Keeps SIGTERM's disposition as it was before the test.
class SigtermScope {
public:
    SigtermScope() { sigaction(SIGTERM, nullptr, &m_saved); }
    ~SigtermScope() { sigaction(SIGTERM, &m_saved, nullptr); }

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
};

void settle() {
    for (int k = 0; k < 20; ++k) {
        QCoreApplication::processEvents();
    }
}

// SIGTERM becomes one call of the action on the main loop, not in the handler; a second start
// changes nothing, so the disposition that comes back at the end is the one from before.
TEST(TerminationSignal, SigtermRunsTheActionOnTheMainLoopAndTheOldHandlerComesBack) {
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
    EXPECT_EQ(SigtermScope::current(), &foreignHandler);
    EXPECT_EQ(foreignHandlerRuns.load(), 0);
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
// gives back what the process lent the session; its own disposition comes back at the end.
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
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &foreignHandler);
    EXPECT_EQ(foreignHandlerRuns.load(), 0);
    sigaction(SIGINT, &saved, nullptr);
}

} // namespace
} // namespace kestrune
