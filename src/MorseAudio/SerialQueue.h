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

// Work run one task at a time, in order, on one thread. Tasks still queued or scheduled when the
// queue is destroyed are dropped without running.
class SerialQueue {
public:
    using Task = std::function<void()>;

    virtual ~SerialQueue() = default;

    // Queues a task. Any thread.
    virtual void async(Task task) = 0;
    // Runs a task on the queue and returns once it ran; runs it directly when called on the
    // queue. Any thread.
    virtual void sync(const Task& task) = 0;
    // Queues a task after `delay` seconds (at once when not positive). Any thread.
    virtual Cancel after(double delay, Task task) = 0;
    // Whether the caller runs on the queue. Any thread.
    virtual bool isCurrent() const = 0;
};

// A serial queue on a worker thread of its own, with delays on the monotonic clock.
class WorkerQueue final : public SerialQueue {
public:
    // `name` labels the thread (at most 15 bytes are kept). Any thread.
    explicit WorkerQueue(std::string name);
    // Joins the thread; must not be called on the queue.
    ~WorkerQueue() override;
    WorkerQueue(const WorkerQueue&) = delete;
    WorkerQueue& operator=(const WorkerQueue&) = delete;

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
        bool stopping = false;
    };

    static void run(State& state, const std::string& name);

    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
};

} // namespace kestrune
