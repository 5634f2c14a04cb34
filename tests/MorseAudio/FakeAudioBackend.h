#pragma once

#include "MorseAudio/AudioBackend.h"
#include "MorseCore/SerialQueue.h"
#include "Support/FakeTime.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <pthread.h>

namespace kestrune::test {

// What the fake output does and what was done to it; shared between the test and the backend
// that the engine owns.
struct FakeAudio {
    // Set by the test.
    double outputRate = 44100;
    int buildFailuresLeft = 0; // the next builds fail with "no server"
    int startFailuresLeft = 0; // the next graph starts fail with "start refused"
    std::optional<std::uint32_t> device = 7;
    std::map<std::uint32_t, std::uint32_t> bufferSizes = {{7, 512}};
    std::optional<BufferFrameRange> range;
    bool refuseBufferSize = false;
    OutputLatencyParts latency{40, 24, 128, 0, 48000};
    int idleSleepStatus = 0;

    // Seen by the test, in order: "build <rate>", "start", "stop", "set <device> <frames>",
    // "destroy".
    std::vector<std::string> calls;
    int liveGraphs = 0;
    std::string buildThread;
    OutputFeed* feed = nullptr;               // of the latest graph
    double rate = 0;                          // of the latest graph
    AudioBackend::Notice configurationNotice; // of the latest live graph
    AudioBackend::Notice latencyNotice;       // of the latest graph
    AudioBackend::Notice deviceNotice;        // while a listener is installed

    // Renders the latest graph's feed at its rate.
    void render(float* out, int frames, std::uint64_t hostTime) const {
        feed->render(out, frames, rate, hostTime);
    }

    int count(const std::string& call) const {
        int n = 0;
        for (const auto& seen : calls) {
            n += seen == call ? 1 : 0;
        }
        return n;
    }
};

class FakeGraph final : public AudioGraph {
public:
    explicit FakeGraph(std::shared_ptr<FakeAudio> audio)
        : m_audio(std::move(audio)) {
        ++m_audio->liveGraphs;
    }
    ~FakeGraph() override {
        --m_audio->liveGraphs;
        m_audio->configurationNotice = nullptr;
        m_audio->calls.push_back("destroy");
    }

    std::expected<void, EngineError> start() override {
        m_audio->calls.push_back("start");
        if (m_audio->startFailuresLeft > 0) {
            --m_audio->startFailuresLeft;
            return std::unexpected(EngineError{"start refused"});
        }
        m_running = true;
        return {};
    }
    void stop() override {
        m_audio->calls.push_back("stop");
        m_running = false;
    }
    bool isRunning() const override { return m_running; }
    std::optional<std::uint32_t> currentDevice() const override { return m_audio->device; }
    OutputLatencyParts latencyParts() const override { return m_audio->latency; }

private:
    std::shared_ptr<FakeAudio> m_audio;
    bool m_running = false;
};

class FakeAudioBackend final : public AudioBackend {
public:
    explicit FakeAudioBackend(std::shared_ptr<FakeAudio> audio)
        : m_audio(std::move(audio)) {}

    double outputRate() override { return m_audio->outputRate; }

    std::expected<std::unique_ptr<AudioGraph>, EngineError>
    makeGraph(double sampleRate, OutputFeed& feed, Notice configurationChanged,
              Notice latencyChanged) override {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        m_audio->buildThread = name;
        m_audio->calls.push_back("build " + std::to_string(static_cast<int>(sampleRate)));
        if (m_audio->buildFailuresLeft > 0) {
            --m_audio->buildFailuresLeft;
            return std::unexpected(EngineError{"no server"});
        }
        m_audio->feed = &feed;
        m_audio->rate = sampleRate;
        m_audio->configurationNotice = std::move(configurationChanged);
        m_audio->latencyNotice = std::move(latencyChanged);
        return std::make_unique<FakeGraph>(m_audio);
    }

    std::shared_ptr<void> listenDefaultDevice(Notice changed) override {
        m_audio->deviceNotice = std::move(changed);
        return std::shared_ptr<void>(nullptr,
                                     [audio = m_audio](void*) { audio->deviceNotice = nullptr; });
    }

    int allowIdleSleep() override { return m_audio->idleSleepStatus; }

    std::optional<std::uint32_t> bufferFrames(std::uint32_t device) override {
        const auto found = m_audio->bufferSizes.find(device);
        if (found == m_audio->bufferSizes.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    std::optional<BufferFrameRange> bufferFrameRange(std::uint32_t) override {
        return m_audio->range;
    }
    bool setBufferFrames(std::uint32_t device, std::uint32_t frames) override {
        m_audio->calls.push_back("set " + std::to_string(device) + " " + std::to_string(frames));
        if (m_audio->refuseBufferSize || !m_audio->bufferSizes.contains(device)) {
            return false;
        }
        m_audio->bufferSizes[device] = frames;
        return true;
    }

private:
    std::shared_ptr<FakeAudio> m_audio;
};

// A serial queue on virtual time: the test's own thread is the queue, queued work runs when the
// fake scheduler reaches it, in order.
class FakeSerialQueue final : public SerialQueue {
public:
    explicit FakeSerialQueue(Scheduler scheduler)
        : m_scheduler(std::move(scheduler)) {}

    void async(Task task) override { m_scheduler(0, std::move(task)); }
    void sync(const Task& task) override { task(); }
    Cancel after(double delay, Task task) override { return m_scheduler(delay, std::move(task)); }
    bool isCurrent() const override { return true; }

private:
    Scheduler m_scheduler;
};

} // namespace kestrune::test
