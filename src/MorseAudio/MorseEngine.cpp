/*
 * Runs the sound core's audio graph on the default output and starts it again after failures and
 * device changes. Starts and stops go through one serial queue, whose tasks own the graph, the
 * retry counters and the buffer request, so these need no lock. A failure or a change notice
 * leads, after a delay, to rebuildNow, which tears down, builds, and starts again if sound is
 * still wanted. Weak references to m_life let late tasks find the engine gone, while serial and
 * generation numbers void outdated ones.
 */
#include "MorseAudio/MorseEngine.h"

#include "MorseAudio/SoundCore.h"
#include "MorseCore/Clock.h"

#include <cmath>
#include <utility>

namespace kestrune {

Q_LOGGING_CATEGORY(engineLog, "com.vantorel.kestrune.engine")

void IOBufferRequest::request(AudioBackend& backend, std::uint32_t device) {
    // The earlier size must be back before the current one is read; otherwise the engine's own
    // request would be recorded as the device's original.
    giveBack(backend);
    const std::optional<std::uint32_t> current = backend.bufferFrames(device);
    if (!current) {
        return;
    }
    std::uint32_t wanted = wantedFrames;
    // A NaN or reversed range fails these comparisons and leaves 128 as it is, and the upper bound
    // keeps both casts within 32 bits.
    if (const auto range = backend.bufferFrameRange(device); range && range->minimum >= 1 &&
                                                             range->minimum <= range->maximum &&
                                                             range->maximum <= 4294967295.0) {
        // The ends round inwards: a range of 128.5 to 512 gives a lowest of 129, so 129 is asked
        // for.
        const auto lowest = static_cast<std::uint32_t>(std::ceil(range->minimum));
        const auto highest = static_cast<std::uint32_t>(std::floor(range->maximum));
        if (wanted < lowest) {
            wanted = lowest;
        } else if (wanted > highest) {
            wanted = highest;
        }
    }
    if (backend.setBufferFrames(device, wanted)) {
        held = Held{device, *current};
    }
    frames = backend.bufferFrames(device);
}

void IOBufferRequest::giveBack(AudioBackend& backend) {
    if (held) {
        backend.setBufferFrames(held->device, held->original);
    }
    held.reset();
    frames.reset();
}

MorseEngine::MorseEngine(SoundCore& core, std::unique_ptr<AudioBackend> backend,
                         std::unique_ptr<SerialQueue> queue)
    : m_core(core)
    , m_backend(std::move(backend))
    , m_queue(std::move(queue))
    , m_life(std::make_shared<Life>(Life{this})) {
    if (const int status = m_backend->allowIdleSleep(); status != 0) {
        qCCritical(engineLog, "could not allow idle sleep: %d", status);
    }
    m_deviceListener = m_backend->listenDefaultDevice(
        [life = std::weak_ptr<Life>(m_life)] { post(life, &MorseEngine::deviceChanged); });
}

MorseEngine::~MorseEngine() {
    m_queue->sync([this] { tearDown(); });
    // No notice can arrive once the graph and the listener are gone; work already queued finds
    // the engine gone.
    m_deviceListener.reset();
    m_queue->sync([this] { m_life.reset(); });
}

template <typename Action>
void MorseEngine::post(const std::weak_ptr<Life>& life, Action action) {
    const auto alive = life.lock();
    if (!alive) {
        return;
    }
    // The task holds only the weak reference and locks it again when it runs, since the engine may
    // go between posting and running.
    alive->engine->m_queue->async([life, action] {
        if (const auto still = life.lock()) {
            if constexpr (std::is_member_function_pointer_v<Action>) {
                (still->engine->*action)();
            } else {
                action(*still->engine);
            }
        }
    });
}

std::expected<void, EngineError> MorseEngine::start() {
    std::expected<void, EngineError> result;
    m_queue->sync([&] { result = startOnQueue(); });
    return result;
}

std::expected<void, EngineError> MorseEngine::startSilently() {
    m_core.setProbeGainZero(true);
    return start();
}

void MorseEngine::startIfStopped() {
    post(m_life, [](MorseEngine& engine) {
        if (!engine.m_running) {
            (void)engine.startOnQueue();
        }
    });
}

void MorseEngine::stop() {
    m_queue->sync([this] {
        m_wantsRunning = false;
        // Voids a retry already waiting. A waiting rebuild still runs but, with m_wantsRunning
        // false, leaves the new graph stopped.
        ++m_retryGeneration;
        m_running = false;
        if (m_graph) {
            m_graph->stop();
        }
        m_ioBuffer.giveBack(*m_backend);
    });
}

double MorseEngine::cachedOutputLatency() const {
    return m_latency.load();
}

std::expected<void, EngineError> MorseEngine::startOnQueue() {
    // Set before building, because failed retries only while sound is wanted. A graph left by stop
    // is reused.
    m_wantsRunning = true;
    m_retriesLeft = maxRetries;
    if (!m_graph) {
        if (auto built = build(); !built) {
            failed(built.error());
            return built;
        }
    }
    if (auto started = startGraph(); !started) {
        failed(started.error());
        return started;
    }
    return {};
}

std::expected<void, EngineError> MorseEngine::build() {
    double rate = m_backend->outputRate();
    if (!(rate > 0)) {
        rate = fallbackRate;
    }
    // Numbered before the graph exists, so its notices carry the new serial and those of earlier
    // graphs no longer match.
    const std::uint64_t serial = ++m_graphSerial;
    auto notice = [life = std::weak_ptr<Life>(m_life), serial] {
        post(life, [serial](MorseEngine& engine) { engine.graphChanged(serial); });
    };
    auto latencyNotice = [life = std::weak_ptr<Life>(m_life), serial] {
        post(life, [serial](MorseEngine& engine) {
            if (engine.m_graph && serial == engine.m_graphSerial) {
                engine.refreshLatency();
            }
        });
    };
    // The render thread reaches the core through its feed and nothing of the engine.
    auto graph = m_backend->makeGraph(rate, m_core, std::move(notice), std::move(latencyNotice));
    if (!graph) {
        return std::unexpected(graph.error());
    }
    m_graph = std::move(*graph);
    m_rate = rate;
    return {};
}

std::expected<void, EngineError> MorseEngine::startGraph() {
    if (!m_graph) {
        return std::unexpected(EngineError{"no graph"});
    }
    // Each giveBack empties frames, so a restart after one asks for the size anew, before the
    // graph runs. Device 0 counts as none.
    if (!m_ioBuffer.frames) {
        if (const auto device = m_graph->currentDevice(); device && *device != 0) {
            m_ioBuffer.request(*m_backend, *device);
        }
    }
    if (!m_graph->isRunning()) {
        m_core.engineStarting(static_cast<std::uint64_t>(monotonicNanoseconds()));
        if (auto started = m_graph->start(); !started) {
            return started;
        }
    }
    m_running = true;
    refreshLatency();
    return {};
}

void MorseEngine::failed(const EngineError& error) {
    qCCritical(engineLog, "engine start failed: %s", error.message.c_str());
    m_running = false;
    if (m_graph) {
        m_graph->stop();
    }
    m_ioBuffer.giveBack(*m_backend);
    // If every attempt fails, a start is followed by five retries about 2 s apart, then nothing
    // until another start or a device change refills the count.
    if (m_wantsRunning && m_retriesLeft >= 1) {
        --m_retriesLeft;
        ++m_retryGeneration;
        scheduleRestart();
    }
}

void MorseEngine::scheduleRestart() {
    const std::uint64_t generation = m_retryGeneration;
    m_queue->after(retryInterval, [life = std::weak_ptr<Life>(m_life), generation] {
        const auto alive = life.lock();
        if (!alive) {
            return;
        }
        MorseEngine& engine = *alive->engine;
        // The number differs once stop or a later failure has moved it on, so at most the newest
        // retry acts, and not if a start has succeeded meanwhile.
        if (engine.m_retryGeneration != generation || !engine.m_wantsRunning || engine.m_running) {
            return;
        }
        engine.rebuildNow();
    });
}

void MorseEngine::requestRebuild() {
    if (!m_graph && !m_wantsRunning) {
        return;
    }
    // The delay runs from the first notice: changes at 0, 10 and 40 ms give one rebuild at about
    // 50 ms.
    if (m_rebuildPending) {
        return;
    }
    m_rebuildPending = true;
    m_queue->after(rebuildDelay, [life = std::weak_ptr<Life>(m_life)] {
        if (const auto alive = life.lock()) {
            alive->engine->rebuildNow();
        }
    });
}

void MorseEngine::rebuildNow() {
    // Cleared ahead of the early return below; left set, it would make requestRebuild ignore every
    // later change.
    m_rebuildPending = false;
    tearDown();
    if (auto built = build(); !built) {
        failed(built.error());
        return;
    }
    refreshLatency();
    if (m_wantsRunning) {
        if (auto started = startGraph(); !started) {
            failed(started.error());
        }
    }
}

void MorseEngine::graphChanged(std::uint64_t serial) {
    // A notice queued by graph 3 may run after a rebuild has made graph 4; acting on it would
    // rebuild again for an old change.
    if (!m_graph || serial != m_graphSerial) {
        return;
    }
    deviceChanged();
}

void MorseEngine::deviceChanged() {
    if (m_wantsRunning) {
        m_retriesLeft = maxRetries;
    }
    requestRebuild();
}

void MorseEngine::tearDown() {
    if (m_graph) {
        m_graph->stop();
        m_graph.reset(); // ends its change notices
    }
    // m_wantsRunning is left as it is, so that rebuildNow knows whether to start the new graph.
    m_running = false;
    m_ioBuffer.giveBack(*m_backend);
}

void MorseEngine::refreshLatency() {
    double latency = 0;
    if (m_graph) {
        if (const auto device = m_graph->currentDevice(); device && *device != 0) {
            OutputLatencyParts parts = m_graph->latencyParts();
            if (!(parts.sampleRate > 0)) {
                parts.sampleRate = m_rate;
            }
            latency = parts.total();
        }
    }
    m_latency.store(latency);
}

} // namespace kestrune
