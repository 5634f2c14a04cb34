#pragma once

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrune::test {

// How long a test waits for another thread before it gives up and fails.
inline constexpr auto patience = std::chrono::seconds(10);

// Waits for a condition that another thread makes true, serving the main event loop meanwhile.
// False when the condition still fails after `patience`.
inline bool waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents();
        std::this_thread::yield();
    }
    return true;
}

// Values handed over from any thread, with a bounded wait for a count of them.
template <typename T>
class Inbox {
public:
    void add(const T& value) {
        std::lock_guard lock(m_mutex);
        m_values.push_back(value);
        m_changed.notify_all();
    }
    std::vector<T> values() const {
        std::lock_guard lock(m_mutex);
        return m_values;
    }
    std::size_t size() const {
        std::lock_guard lock(m_mutex);
        return m_values.size();
    }
    // False when fewer than `count` arrived within `patience`.
    bool waitFor(std::size_t count) const {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, patience, [&] { return m_values.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<T> m_values;
};

} // namespace kestrune::test
