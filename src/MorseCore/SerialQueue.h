#pragma once

#include "MorseCore/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace kestrune {

// Work run one task at a time, in order, on one thread.
class SerialQueue {
public:
    using Task = std::function<void()>;

    virtual ~SerialQueue() = default;

    // Queues a task. Any thread.
    virtual void async(Task task) = 0;
    // Runs a task on the queue and returns once it, and every task queued before it, ran; runs
    // it directly when called on the queue. Any thread.
    virtual void sync(const Task& task) = 0;
    // Queues a task after `delay` seconds (at once when not positive). Any thread.
    virtual Cancel after(double delay, Task task) = 0;
    // Whether the caller runs on the queue. Any thread.
    virtual bool isCurrent() const = 0;
};

// A serial queue on a worker thread of its own, with delays on the monotonic clock. Its owner
// says at construction what becomes of the tasks still queued when it is destroyed.
class WorkerQueue final : public SerialQueue {
public:
    enum class Pending {
        // The destructor runs every task already queued, and any those tasks queue, before the
        // thread ends: the queue holds saves that must reach the disk.
        run,
        // The destructor frees the queued tasks without running them: the queue holds work for
        // an owner that is going away.
        drop,
    };

    // `name` labels the thread (at most 15 bytes are kept: "kestrune.engine"). Delayed tasks
    // not yet due when the queue is destroyed are dropped under either policy. Any thread.
    WorkerQueue(std::string name, Pending pending);
    // Joins the thread; must not be called on the queue.
    ~WorkerQueue() override;
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

    // Once the queue is stopping, a task handed over from outside it is dropped (`drop`) or
    // still run (`run`, while the thread drains); sync() then returns without running it
    // when it cannot run.
    void async(Task task) override;
    void sync(const Task& task) override;
    Cancel after(double delay, Task task) override;
    bool isCurrent() const override;

private:
    // Shared with the cancels handed out, which may outlive the queue.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task> tasks;
        // Delayed tasks by due time (monotonic seconds) and order of scheduling.
        std::map<std::pair<double, std::uint64_t>, Task> delayed;
        std::uint64_t sequence = 0;
        Pending pending = Pending::drop;
        bool stopping = false;
        bool finished = false; // the thread has run its last task
    };

    // Whether a task handed over now would still run. Called under the state's lock.
    static bool accepts(const State& state);
    static void run(State& state, const std::string& name);

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
};

} // namespace kestrune
