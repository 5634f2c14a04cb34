#pragma once

#include "MorseAudio/EngineControl.h"
#include "MorseAudio/OutputFeed.h"

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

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

// One built output: it renders its feed on the audio render thread while it runs. Every method
// is called on the engine's queue.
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

    // Builds a prepared (not started) graph at `sampleRate` that plays `feed`, which outlives it;
    // a rate the platform cannot take fails as "bad rate <rate>". `configurationChanged` is called
    // when the graph can no longer play as built (its device went away or changed, the server was
    // lost), `latencyChanged` when the graph's latency changed while it plays; both may be called
    // until the graph is destroyed. The engine's queue.
    virtual std::expected<std::unique_ptr<AudioGraph>, EngineError>
    makeGraph(double sampleRate, OutputFeed& feed, Notice configurationChanged,
              Notice latencyChanged) = 0;

    // Calls `changed` whenever the default output device changes, until the returned handle is
    // destroyed. Any thread.
    virtual std::shared_ptr<void> listenDefaultDevice(Notice changed) = 0;

    // Lets the computer sleep while the output runs; a status other than 0 is the platform's
    // error code. Any thread.
    virtual int allowIdleSleep() = 0;

    // Hears, on each graph's render thread as it starts, that thread's id, for its priority.
    // Before the first graph is built.
    virtual void onRenderThread(std::function<void(pid_t)> started) { (void)started; }

    // The device's I/O buffer, in frames. The engine's queue.
    virtual std::optional<std::uint32_t> bufferFrames(std::uint32_t device) = 0;
    virtual std::optional<BufferFrameRange> bufferFrameRange(std::uint32_t device) = 0;
    virtual bool setBufferFrames(std::uint32_t device, std::uint32_t frames) = 0;
};

} // namespace kestrune
