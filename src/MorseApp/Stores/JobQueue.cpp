/*
 * Runs jobs on one worker: async() queues under m_mutex and signals m_wake, and run() takes from
 * the front until the stop flag is set and the queue is empty.
 */
#include "MorseApp/Stores/JobQueue.h"

#include <future>
#include <pthread.h>
#include <utility>

namespace kestrune {

JobQueue::JobQueue(std::string name)
    : m_name(std::move(name))
    , m_thread([this] { run(); }) {}

JobQueue::~JobQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void JobQueue::async(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

// Must not be called from a job: the worker would wait for itself.
void JobQueue::sync(std::function<void()> job) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    async([&job, &done] {
        job();
        done.set_value();
    });
    finished.wait();
}

void JobQueue::run() {
    // A longer name would make the call fail, so it is cut.
    pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty()) {
                return; // stopping, and every queued job has run
            }
            // Taken out under the lock but run without it, so a job may call async().
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

} // namespace kestrune
