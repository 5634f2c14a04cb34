#pragma once

#include <atomic>
#include <cstdint>

namespace kestrune {

// A flag that any thread raises and one listening thread hears through a descriptor, so that the
// listener can wait for it in its poll loop, with the time of the first raise it has not yet
// taken: the moment a key went down, however late the listener wakes. Raising an already raised
// flag makes no system call, and raising never blocks: a keying thread may raise it on every key
// edge.
class ChangeSignal {
public:
    ChangeSignal();
    ~ChangeSignal();
    ChangeSignal(const ChangeSignal&) = delete;
    ChangeSignal& operator=(const ChangeSignal&) = delete;

    // Any thread: a read of the monotonic clock, a compare-and-swap, and a write to the
    // descriptor when the flag was down.
    void raise();

    // The listener: readable while the flag is raised; -1 when the system gave no descriptor
    // (the listener then looks at take() on its own schedule).
    int descriptor() const { return m_descriptor; }
    // The listener: lowers the flag and empties the descriptor. The monotonic time in nanoseconds
    // of the first raise since the last take, or 0 when there was none.
    std::int64_t take();

private:
    std::atomic<std::int64_t> m_raisedAt{0}; // 0 while the flag is down
    int m_descriptor = -1;
};

} // namespace kestrune
