#pragma once

#include "MorseAudio/AudioBackend.h"
#include "MorseAudio/EngineControl.h"
#include "MorseCore/SerialQueue.h"

#include <QLoggingCategory>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

namespace kestrune {

class SoundCore;

Q_DECLARE_LOGGING_CATEGORY(engineLog)

// The I/O buffer size asked of a device while the output runs, and what the device had before.
struct IOBufferRequest {
    struct Held {
        std::uint32_t device = 0;
        std::uint32_t original = 0; // frames the device had before the request

        friend bool operator==(const Held&, const Held&) = default;
    };

    static constexpr std::uint32_t wantedFrames = 128;

    std::optional<Held> held;
    std::optional<std::uint32_t> frames; // what the device reported after the request

    // Gives back any earlier request, then asks `device` for wantedFrames, kept within the
    // device's allowed range when it can be read. A device whose size cannot be read is left
    // alone.
    void request(AudioBackend& backend, std::uint32_t device);
    // Sets the held device back to its earlier size and forgets the request.
    void giveBack(AudioBackend& backend);
};

// Plays the sound core on the default output and keeps it playing: failed starts are retried,
// and a change of the output's configuration or of the default device rebuilds it. Its state
// lives on a serial queue of its own; the render thread only calls the core's renderer.
class MorseEngine final : public EngineControl {
public:
    static constexpr int maxRetries = 5;
    static constexpr double retryInterval = 2.0;  // s before each automatic restart
    static constexpr double rebuildDelay = 0.05;  // s in which change notices merge into one
    static constexpr double fallbackRate = 48000; // Hz when the graph reports none
    static constexpr const char* queueName = "kestrune.engine";

    // Allows idle sleep and listens for default-device changes; does not start. The core must
    // outlive the engine. A retry or rebuild still waiting when the engine goes is dropped, not
    // run against a torn-down graph. Main thread.
    MorseEngine(SoundCore& core, std::unique_ptr<AudioBackend> backend,
                std::unique_ptr<SerialQueue> queue =
                    std::make_unique<WorkerQueue>(queueName, WorkerQueue::Pending::drop));
    // Tears down on the queue and stops listening. Main thread.
    ~MorseEngine() override;
    MorseEngine(const MorseEngine&) = delete;
    MorseEngine& operator=(const MorseEngine&) = delete;

    // Wants sound, builds if needed and starts, waiting for the queue. A failure is logged,
    // retried in the background and returned. Main thread.
    std::expected<void, EngineError> start() override;
    // The same, with the core's output held silent. Main thread.
    std::expected<void, EngineError> startSilently();
    // Starts on the queue without waiting, only if not running; failures are logged and
    // retried. Any thread.
    void startIfStopped() override;
    // Stops without tearing the graph down, waiting for the queue. Main thread.
    void stop() override;

    // The latest measured output latency in seconds. Any thread.
    double cachedOutputLatency() const;

private:
    struct Life {
        MorseEngine* engine;
    };

    // Everything below runs on the queue.
    std::expected<void, EngineError> startOnQueue();
    std::expected<void, EngineError> build();
    std::expected<void, EngineError> startGraph();
    void failed(const EngineError& error);
    void scheduleRestart();
    void requestRebuild();
    void rebuildNow();
    void graphChanged(std::uint64_t serial);
    void deviceChanged();
    void tearDown();
    void refreshLatency();
    // Posts `action` to the queue, where it runs only while the engine exists. Any thread.
    template <typename Action>
    static void post(const std::weak_ptr<Life>& life, Action action);

    SoundCore& m_core;
    std::unique_ptr<AudioBackend> m_backend;
    std::unique_ptr<SerialQueue> m_queue;
    std::shared_ptr<Life> m_life;
    std::shared_ptr<void> m_deviceListener;

    std::unique_ptr<AudioGraph> m_graph;
    std::uint64_t m_graphSerial = 0; // tells a notice of an earlier graph from one of this graph
    bool m_wantsRunning = false;
    int m_retriesLeft = 0;
    std::uint64_t m_retryGeneration = 0;
    double m_rate = 0;
    bool m_running = false;
    bool m_rebuildPending = false;
    IOBufferRequest m_ioBuffer;
    std::atomic<double> m_latency{0};
    static_assert(std::atomic<double>::is_always_lock_free);
};

} // namespace kestrune
