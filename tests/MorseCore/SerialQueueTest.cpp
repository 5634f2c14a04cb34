#include "MorseCore/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

using namespace kestrune;

namespace {

// What the queue's tasks saw, kept under a lock because the test reads it from its own thread.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> order;

    void add(std::string what) {
        std::lock_guard lock(mutex);
        order.push_back(std::move(what));
    }
    std::vector<std::string> get() {
        std::lock_guard lock(mutex);
        return order;
    }
};

TEST(WorkerQueueTest, RunsTasksInOrderOnItsNamedThread) {
    WorkerQueue queue("kestrune.engine", WorkerQueue::Pending::drop);
    Seen seen;
    std::string name;
    bool onQueue = false;
    for (int i = 0; i < 5; ++i) {
        queue.async([&seen, i] { seen.add(std::to_string(i)); });
    }
    queue.sync([&] {
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        onQueue = queue.isCurrent();
    });
    EXPECT_EQ(seen.get(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(name, "kestrune.engine");
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(WorkerQueueTest, SyncOnTheQueueRunsDirectlyInsteadOfWaitingForItself) {
    WorkerQueue queue("kestrune.test", WorkerQueue::Pending::drop);
    Seen seen;
    queue.sync([&] {
        queue.sync([&] { seen.add("inner"); });
        seen.add("outer");
    });
    EXPECT_EQ(seen.get(), (std::vector<std::string>{"inner", "outer"}));
}

TEST(WorkerQueueTest, DelayedTasksRunInDueOrderNotBeforeTheirTime) {
    WorkerQueue queue("kestrune.test", WorkerQueue::Pending::drop);
    Seen seen;
    const double start = monotonicSeconds();
    std::atomic<double> lateRan{0};
    queue.after(0.06, [&] {
        lateRan = monotonicSeconds();
        seen.add("late");
    });
    queue.after(0.03, [&] { seen.add("early"); });
    queue.after(-1, [&] { seen.add("now"); });
    // The order is the subject, not how soon: a busy machine may run the tasks late.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.get().size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(seen.get(), (std::vector<std::string>{"now", "early", "late"}))
        << "what ran within 10 s";
    EXPECT_GE(lateRan.load() - start, 0.06);
}

TEST(WorkerQueueTest, ACancelledTaskNeverRuns) {
    WorkerQueue queue("kestrune.test", WorkerQueue::Pending::drop);
    Seen seen;
    // The queue stays busy until both cancels are made, so the cancelled task cannot fall due
    // and run first however long this thread is held up.
    std::promise<void> open;
    // Bounded, so that a test that never opens it cannot hold the queue's end forever.
    queue.async([gate = open.get_future().share()] { gate.wait_for(std::chrono::seconds(10)); });
    const Cancel cancel = queue.after(0.02, [&] { seen.add("cancelled"); });
    queue.after(0.04, [&] { seen.add("kept"); });
    cancel();
    cancel(); // twice is harmless
    open.set_value();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.get().empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(seen.get(), (std::vector<std::string>{"kept"})) << "what ran within 10 s";
}

// A delayed task that is not due yet is dropped whatever becomes of queued work.
TEST(WorkerQueueTest, DestructionDropsWhatIsStillWaitingAndCancelsStayHarmless) {
    for (const auto pending : {WorkerQueue::Pending::drop, WorkerQueue::Pending::run}) {
        SCOPED_TRACE(pending == WorkerQueue::Pending::run ? "run" : "drop");
        auto dropped = std::make_shared<int>(0);
        Cancel cancel;
        Seen seen;
        {
            WorkerQueue queue("kestrune.test", pending);
            cancel = queue.after(60, [dropped, &seen] { seen.add("late"); });
            queue.sync([] {});
            EXPECT_EQ(dropped.use_count(), 2);
        }
        EXPECT_EQ(dropped.use_count(), 1); // the task was freed, not run
        cancel();
        EXPECT_TRUE(seen.get().empty());
    }
}

// The drafts' saves: everything handed over before the owner goes reaches its end, in order,
// even what a queued task queues while the queue drains.
TEST(WorkerQueueTest, DestructionUnderRunFinishesTheQueuedTasksFirst) {
    Seen seen;
    std::promise<void> release;
    {
        WorkerQueue queue("kestrune.drafts", WorkerQueue::Pending::run);
        queue.async(
            [held = release.get_future().share()] { held.wait_for(std::chrono::seconds(10)); });
        for (int i = 0; i < 50; ++i) {
            queue.async([&seen, i] { seen.add(std::to_string(i)); });
        }
        queue.async([&] { queue.async([&seen] { seen.add("queued while draining"); }); });
        release.set_value();
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        expected.push_back(std::to_string(i));
    }
    expected.push_back("queued while draining");
    EXPECT_EQ(seen.get(), expected);
}

TEST(WorkerQueueTest, ManyThreadsWaitingAtOnceEachRunOnce) {
    WorkerQueue queue("kestrune.test", WorkerQueue::Pending::drop);
    int count = 0; // touched only on the queue
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                queue.sync([&] { ++count; });
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    int seen = 0;
    queue.sync([&] { seen = count; });
    EXPECT_EQ(seen, 800);
}

} // namespace
