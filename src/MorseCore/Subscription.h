/*
 * Holds a callback that runs at most once, when its handle is released; moving a handle passes the
 * callback on and leaves the source empty.
 */
#pragma once

#include <functional>
#include <utility>

namespace kestrune {

// Ends a subscription when released: when destroyed, reset or assigned over. Move-only.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> end)
        : m_end(std::move(end)) {}
    Subscription(Subscription&& other) noexcept
        : m_end(std::exchange(other.m_end, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            m_end = std::exchange(other.m_end, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        // The member is emptied before the callback runs, so a callback that calls reset() on the
        // same handle finds nothing and does not run twice.
        if (auto end = std::exchange(m_end, nullptr)) {
            end();
        }
    }

    bool active() const { return static_cast<bool>(m_end); }

private:
    std::function<void()> m_end;
};

} // namespace kestrune
