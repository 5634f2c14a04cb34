#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kestrune {

// One named worker thread that runs jobs one at a time, in the order they were handed over.
// The owner's thread calls async() and sync(); jobs run on the worker. The destructor runs every
// job already queued, then ends the thread.
class JobQueue {
public:
    // Thread names keep at most 15 bytes ("kestrune.drafts").
    explicit JobQueue(std::string name);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    void async(std::function<void()> job);
    // Returns once this job, and every job queued before it, has run.
    void sync(std::function<void()> job);

private:
    void run();

    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace kestrune
