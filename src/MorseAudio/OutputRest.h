#pragma once

#include <atomic>

namespace kestrune {

// Lets a running output rest while it plays nothing but silence: it then asks for sound seldom,
// in long buffers, which costs a sleeping machine almost nothing, and whoever is about to key
// wakes it (wake()), after which it takes short buffers at once again, the silence it queued
// dropped. A sound nobody woke it for (keyed on the main thread, or just as the rest began) wakes
// it as well, but only when the output next asks for sound, up to one long buffer later.
// Shared by the engine, the output it builds and every keying thread.
class OutputRest {
public:
    OutputRest();
    ~OutputRest();
    OutputRest(const OutputRest&) = delete;
    OutputRest& operator=(const OutputRest&) = delete;

    // Wakes a resting output. Any thread: one atomic load while the output is awake, and a
    // write to a descriptor when it rests.
    void wake();
    // What the sound core plays has just changed (a key went down, say): the output writes it
    // over what it queued at once, rather than behind the queue, and leaves a rest. Any thread: a
    // write to a descriptor.
    void soundNow();
    bool resting() const { return m_resting.load(std::memory_order_acquire); }

    // The output's side, on its own thread: it rests or is awake now.
    void setResting(bool resting) { m_resting.store(resting, std::memory_order_release); }
    // Readable after a wake; -1 when the system gave no descriptor (an output then never rests).
    int descriptor() const { return m_descriptor; }
    // Takes the wakes seen so far.
    void drain();

private:
    std::atomic<bool> m_resting{false};
    int m_descriptor = -1;
};

} // namespace kestrune
