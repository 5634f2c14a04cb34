/*
 * Runs tasks one at a time on a thread of its own. Callers add immediate or delayed tasks to a
 * state guarded by one mutex and wake the thread, which moves due tasks into the queue and runs
 * them with the mutex released. Destruction raises a stop flag, joins the thread and then frees
 * what was not run.
 */
#include "MorseCore/SerialQueue.h"

#include <pthread.h>

namespace kestrune {

WorkerQueue::WorkerQueue(std::string name, Pending pending) {
    // Set before the thread starts, since the thread reads it.
    m_state->pending = pending;
    m_thread = std::thread([state = m_state, name = std::move(name)] { run(*state, name); });
}

WorkerQueue::~WorkerQueue() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    // Must not happen on the worker itself, as a thread cannot join itself. Delayed tasks not yet
    // due may remain afterwards, even with `Pending::run`.
    m_thread.join();
    // Dropped tasks may own things whose destruction cancels work on this queue: free them
    // outside its lock.
    std::deque<Task> tasks;
    std::map<std::pair<double, std::uint64_t>, Task> delayed;
    {
        std::lock_guard lock(m_state->mutex);
        tasks.swap(m_state->tasks);
        delayed.swap(m_state->delayed);
    }
}

// With `Pending::run`, tasks run during the final drain may still add more, until the thread has
// finished.
bool WorkerQueue::accepts(const State& state) {
    return !state.finished && (!state.stopping || state.pending == Pending::run);
}

void WorkerQueue::async(Task task) {
    {
        std::lock_guard lock(m_state->mutex);
        if (!accepts(*m_state)) {
            return;
        }
        m_state->tasks.push_back(std::move(task));
    }
    m_state->wake.notify_all();
}

void WorkerQueue::sync(const Task& task) {
    // Waiting here for the worker would block the very thread that has to run the task.
    if (isCurrent()) {
        task();
        return;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable signal;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    {
        std::lock_guard lock(m_state->mutex);
        if (!accepts(*m_state)) {
            return;
        }
        // The task can be captured by reference because the caller waits for it; `done` is shared
        // so that its mutex outlives the worker's unlock.
        m_state->tasks.push_back([&task, done] {
            task();
            std::lock_guard doneLock(done->mutex);
            done->done = true;
            done->signal.notify_all();
        });
    }
    m_state->wake.notify_all();
    std::unique_lock lock(done->mutex);
    done->signal.wait(lock, [&] { return done->done; });
}

Cancel WorkerQueue::after(double delay, Task task) {
    // A negative or NaN delay counts as 0.
    const double due = monotonicSeconds() + (delay > 0 ? delay : 0.0);
    std::pair<double, std::uint64_t> key;
    {
        std::lock_guard lock(m_state->mutex);
        if (!accepts(*m_state)) {
            return [] {};
        }
        // The sequence number keeps keys unique and runs tasks of equal due time in the order they
        // were added.
        key = {due, m_state->sequence++};
        m_state->delayed.emplace(key, std::move(task));
    }
    m_state->wake.notify_all();
    return [weak = std::weak_ptr<State>(m_state), key] {
        auto state = weak.lock();
        if (!state) {
            return;
        }
        // Declared before the lock so that it is destroyed after the unlock. A task already moved
        // to the queue is no longer found and still runs.
        Task dropped;
        std::lock_guard lock(state->mutex);
        if (auto found = state->delayed.find(key); found != state->delayed.end()) {
            dropped = std::move(found->second);
            state->delayed.erase(found);
        }
    };
}

bool WorkerQueue::isCurrent() const {
    return std::this_thread::get_id() == m_thread.get_id();
}

void WorkerQueue::run(State& state, const std::string& name) {
    // Linux limits a thread name to 15 characters plus the terminator.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    std::unique_lock lock(state.mutex);
    for (;;) {
        // Delayed tasks that fell due join the queue in due order, behind what is already there.
        const double now = monotonicSeconds();
        while (!state.delayed.empty() && state.delayed.begin()->first.first <= now) {
            state.tasks.push_back(std::move(state.delayed.begin()->second));
            state.delayed.erase(state.delayed.begin());
        }
        if (!state.tasks.empty() && (!state.stopping || state.pending == Pending::run)) {
            Task task = std::move(state.tasks.front());
            state.tasks.pop_front();
            lock.unlock();
            if (task) {
                task();
            }
            // Frees what the task captured while the mutex is still released, so its destructors
            // may use this queue.
            task = nullptr;
            lock.lock();
            continue;
        }
        if (state.stopping) {
            break;
        }
        if (state.delayed.empty()) {
            state.wake.wait(lock);
        } else {
            // Sleeps until the earliest due time, or until a new task wakes it to work the wait
            // out again.
            const double wait = state.delayed.begin()->first.first - now;
            state.wake.wait_for(lock, std::chrono::duration<double>(wait));
        }
    }
    state.finished = true;
}

} // namespace kestrune
