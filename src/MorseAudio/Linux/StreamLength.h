#pragma once

#include <cstdint>
#include <limits>

namespace kestrune {

// How much sound the output keeps queued on the server, in frames: the stream's target length.
// On a busy machine the server's main thread, which hands its requests to us and our writes to
// its real-time thread, stalls for up to a few hundred milliseconds; only what is already queued
// plays through. A change does not wait behind the queue (the output writes over it), so the
// queue starts deep, and doubles each time the server finds it empty while the output plays, up
// to maxFrames. Once the machine has been calm for calmSeconds the length halves again, a step at
// a time, as the server's own sinks lower their watermark. An underflow the output caused itself
// does not count: after a start the server waits for its prebuffer and reports the empty queue.
// The output's loop thread.
class StreamLength {
public:
    static constexpr std::uint32_t firstFrames = 24576; // 0.51 s at 48 kHz
    static constexpr std::uint32_t maxFrames = 98304;   // 2.05 s
    // How long after a start the server's empty queue is our own doing.
    static constexpr double settleSeconds = 0.1;
    // How long the queue must not have run dry before it shortens a step.
    static constexpr double calmSeconds = 30.0;

    std::uint32_t frames() const { return m_frames; }

    // The stream started, or started again after a stop, at `now` (monotonic seconds).
    void restarted(double now) { m_restartedAt = now; }

    // The server found the queue empty at `now`. True when the length grew: the stream is then
    // to be asked for frames(). An output at rest plays silence, which a late request does not
    // break: it keeps its length.
    bool underflowed(double now, bool resting);

    // A look at `now` while the output plays: true when the length shortened.
    bool calm(double now);

private:
    std::uint32_t m_frames = firstFrames;
    double m_restartedAt = -std::numeric_limits<double>::infinity();
    double m_changedAt = -std::numeric_limits<double>::infinity(); // the latest growth or step down
};

} // namespace kestrune
