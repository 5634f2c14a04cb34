#pragma once

#include <functional>

namespace kestrune {

// The application's main thread and its event queue, for work that other threads hand over.
class MainQueue {
public:
    // The calling thread is the application object's thread. Without an application object
    // there is no other queue to hop to, so every thread counts as the main one. Any thread.
    static bool isCurrent();
    // Runs `action` on the main thread at a later turn of its event loop, after every action
    // posted before it from the same thread. Without an application object it runs at once.
    // Any thread.
    static void post(std::function<void()> action);
};

} // namespace kestrune
