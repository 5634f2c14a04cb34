#pragma once

#include "MorseAudio/EngineControl.h"
#include "MorseAudio/OutputRest.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

// Fills out[0...frames) with mono samples at the graph's rate; `hostTime` is the monotonic time
// in nanoseconds at which the buffer's first frame is to be heard, as far as the output can tell
// (an output that cannot tell gives the moment of the call). Called on the audio render thread:
// it must not lock, allocate or make a system call.
using RenderCallback = std::function<void(float* out, int frames, std::uint64_t hostTime)>;

// Lets an output that queues sound ahead take back what has not played yet: before each piece it
// renders it keeps the renderer's state in a slot (keep), and to render from a kept piece again
// with what has changed since, it puts that state back (restore). Slots are taken modulo `count`.
// The audio render thread, under the render callback's rules.
struct RenderHistory {
    std::function<void(std::size_t slot)> keep;
    std::function<void(std::size_t slot)> restore;
    std::size_t count = 0;
};

// Where an output's latency comes from, in frames at `sampleRate`. A part the platform cannot
// read is 0.
struct OutputLatencyParts {
    std::uint32_t deviceFrames = 0;
    std::uint32_t safetyFrames = 0;
    std::uint32_t bufferFrames = 0;
    std::uint32_t streamFrames = 0;
    double sampleRate = 0;

    // Seconds; 0 when the rate is not positive.
    double total() const;

    friend bool operator==(const OutputLatencyParts&, const OutputLatencyParts&) = default;
};

// The buffer sizes, in frames, that a device allows.
struct BufferFrameRange {
    double minimum = 0;
    double maximum = 0;
};

// One built output: a pull-mode source that calls its render callback on the audio render
// thread while it runs. Every method is called on the engine's queue.
class AudioGraph {
public:
    virtual ~AudioGraph() = default;

    // Starts pulling; an error says why it could not.
    virtual std::expected<void, EngineError> start() = 0;
    // Stops pulling; the graph stays and may be started again.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The device the output plays on; none, or 0, when it cannot be read.
    virtual std::optional<std::uint32_t> currentDevice() const = 0;
    // The latency of the output as the platform measures it now.
    virtual OutputLatencyParts latencyParts() const = 0;
};

// The platform's audio output. Device properties that the platform lacks read as none, and
// setting them fails; the engine then leaves the device alone.
class AudioBackend {
public:
    // Called on any thread the backend owns; it must only post work elsewhere.
    using Notice = std::function<void()>;

    virtual ~AudioBackend() = default;

    // The sample rate of the output's own format; 0 or less when it has none. The engine's queue.
    virtual double outputRate() = 0;

    // Builds a prepared (not started) graph at `sampleRate` that renders through `render`; a rate
    // the platform cannot take fails as "bad rate <rate>". `configurationChanged`
    // is called when the graph can no longer play as built (its device went away or changed, the
    // server was lost), `latencyChanged` when the graph's latency changed while it plays; both
    // may be called until the graph is destroyed. The engine's queue.
    virtual std::expected<std::unique_ptr<AudioGraph>, EngineError>
    makeGraph(double sampleRate, RenderCallback render, Notice configurationChanged,
              Notice latencyChanged) = 0;

    // Calls `changed` whenever the default output device changes, until the returned handle is
    // destroyed. Any thread.
    virtual std::shared_ptr<void> listenDefaultDevice(Notice changed) = 0;

    // Lets the computer sleep while the output runs; a status other than 0 is the platform's
    // error code. Any thread.
    virtual int allowIdleSleep() = 0;

    // Lets the graphs built from now on rest while they play only silence, woken through `rest`
    // (see OutputRest); an output that cannot rest ignores it. Before the first graph is built.
    virtual void letRest(std::shared_ptr<OutputRest> rest) { (void)rest; }
    // Lets the graphs built from now on render again what they queued (see RenderHistory); an
    // output that queues little ignores it. Before the graph is built.
    virtual void letRewrite(RenderHistory history) { (void)history; }
    // Hears, on each graph's render thread as it starts, that thread's id, for its priority.
    // Before the first graph is built.
    virtual void onRenderThread(std::function<void(pid_t)> started) { (void)started; }

    // The device's I/O buffer, in frames. The engine's queue.
    virtual std::optional<std::uint32_t> bufferFrames(std::uint32_t device) = 0;
    virtual std::optional<BufferFrameRange> bufferFrameRange(std::uint32_t device) = 0;
    virtual bool setBufferFrames(std::uint32_t device, std::uint32_t frames) = 0;
};

} // namespace kestrune
