#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrune {

class ChangeSignal;

// What a live output plays, and how it hears that this has changed. An output that queues sound
// ahead of what plays renders it in pieces, keeping the renderer's state before each; when the
// signal is raised (a key went down, a tick, a playback, the settings) it puts back the state kept
// before the first piece it can still write over and renders from there again, so that the change
// is heard at once rather than behind the queue. The sound core is the one feed of the
// application; a test wraps it to watch what it renders.
class OutputFeed {
public:
    virtual ~OutputFeed() = default;

    // Fills out[0...frames) with mono samples at `sampleRate`; `hostTime` is the monotonic time in
    // nanoseconds at which the first of them is to be heard (0: unknown). The output's render
    // thread: no lock, no allocation, no system call.
    virtual void render(float* out, int frames, double sampleRate, std::uint64_t hostTime) = 0;
    // Keeps the renderer's state as it is now in `slot`, or puts a kept one back; slots are taken
    // modulo keptStates(). The render thread, under render's rules.
    virtual void keep(std::size_t slot) = 0;
    virtual void restore(std::size_t slot) = 0;
    virtual std::size_t keptStates() const = 0;
    // Raised by every change of what the feed plays. Any thread raises it; the output listens.
    virtual ChangeSignal& changes() = 0;
};

} // namespace kestrune
