#include "MorseCore/OffMainThread.h"

#include "Support/EventLoopWait.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

using namespace kestrune;
using kestrune::test::waitFor;

namespace {

// The work runs off the main thread; its answer, move-only ones included, comes back on it.
TEST(OffMainThreadTest, WorksOnAnotherThreadAndAnswersOnTheMainOne) {
    QThread* const main = QThread::currentThread();
    std::optional<bool> workedOnMain;
    std::optional<bool> answeredOnMain;
    std::unique_ptr<std::string> answer;
    offMainThread(
        [main, &workedOnMain] {
            workedOnMain = QThread::currentThread() == main;
            return std::make_unique<std::string>("done");
        },
        [main, &answeredOnMain, &answer](std::unique_ptr<std::string> result) {
            answeredOnMain = QThread::currentThread() == main;
            answer = std::move(result);
        });
    ASSERT_TRUE(waitFor([&] { return answer != nullptr; }, 5));
    EXPECT_EQ(*answer, "done");
    EXPECT_EQ(workedOnMain, false);
    EXPECT_EQ(answeredOnMain, true);
}

TEST(OffMainThreadTest, WorkWithoutAResultStillSaysWhenItEnded) {
    std::atomic<bool> worked = false;
    bool ended = false;
    offMainThread([&worked] { worked = true; }, [&ended] { ended = true; });
    ASSERT_TRUE(waitFor([&] { return ended; }, 5));
    EXPECT_TRUE(worked);

    std::atomic<bool> cleared = false;
    offMainThread([&cleared] { cleared = true; });
    EXPECT_TRUE(waitFor([&] { return cleared.load(); }, 5));
}

// An owner gone before the answer arrives hears nothing; the work itself still ran.
TEST(OffMainThreadTest, AnOwnerGoneBeforeTheAnswerHearsNothing) {
    auto owner = std::make_unique<QObject>();
    std::atomic<bool> release = false;
    // The answer lets go of its value once it has been delivered or dropped.
    std::atomic<bool> answerGone = false;
    bool answered = false;
    offMainThread(
        owner.get(),
        [&release, &answerGone] {
            while (!release) {
                QThread::yieldCurrentThread();
            }
            return std::shared_ptr<int>(new int(1), [&answerGone](int* value) {
                delete value;
                answerGone = true;
            });
        },
        [&answered](std::shared_ptr<int>) { answered = true; });
    owner.reset();
    release = true;
    ASSERT_TRUE(waitFor([&] { return answerGone.load(); }, 5));
    EXPECT_FALSE(answered);
}

} // namespace
