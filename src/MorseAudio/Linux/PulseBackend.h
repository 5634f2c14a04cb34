#pragma once

#include "MorseAudio/AudioBackend.h"

#include <optional>
#include <string>

namespace kestrune {

class OpenedSink;
struct OutputHealth;

// The sound output on a PulseAudio server (or PipeWire's pulse server) through libpulse's
// asynchronous API: each graph is one connection with one mono float playback stream, pulled
// by libpulse's own thread, which is the render thread. The server's devices have no buffer
// properties of their own: the queue's length is asked of the stream when it connects, and grown
// when the stream runs dry (StreamLength). A change of what is played rewrites the queued future
// (see pieceFrames). A stream that has played only silence for restAfter rests with a long
// device buffer until it is woken (OutputRest), and then takes the buffer it had again.
class PulseBackend final : public AudioBackend {
public:
    static constexpr double rate = 48000;            // Hz; the server converts to the device's
    static constexpr double answerTimeout = 1.0;     // s to wait for the server to answer
    static constexpr double reconnectInterval = 1.0; // s between attempts to find a server
    // After this long of nothing but silence a stream rests: it keeps restFrames queued, as deep
    // as awake or deeper, so that a stall just as it wakes still finds sound queued, and asks for
    // restRequestFrames at a time. The server keeps half of what is queued beyond two requests in
    // the device's own buffer, so the device runs on a long buffer (restRequestFrames here)
    // rather than its shortest; a wake writes over the queued silence, and the server takes back
    // what the device had of it.
    static constexpr double restAfter = 3.0; // s
    static constexpr double restCheck = 1.0; // s between looks
    static constexpr std::uint32_t restFrames = 32768;
    static constexpr std::uint32_t restRequestFrames = 8192;
    // Awake, a stream keeps a deep queue (StreamLength), so that a stalled server still has
    // sound to play, and renders it in pieces of pieceFrames, keeping the renderer's state before
    // each. When what the core plays changes (OutputRest::soundNow), it renders again from the
    // first piece at least rewriteLead ahead of what plays (asked of the server first) and
    // writes that over the queue: the change is heard within the lead, not behind the queue.
    // The sink keeps about sinkFrames of the queue in its own buffer and takes back what of it
    // was written over.
    static constexpr std::uint32_t pieceFrames = 256;
    static constexpr std::uint32_t sinkFrames = 256;
    static constexpr double rewriteLead = 0.004; // s

    // `server` is a libpulse server string ("unix:/path/native"); none means the default server.
    explicit PulseBackend(std::optional<std::string> server = std::nullopt);
    ~PulseBackend() override;

    double outputRate() override;
    void letRest(std::shared_ptr<OutputRest> rest) override;
    void letRewrite(RenderHistory history) override;
    void onRenderThread(std::function<void(pid_t)> started) override;
    std::expected<std::unique_ptr<AudioGraph>, EngineError>
    makeGraph(double sampleRate, RenderCallback render, Notice configurationChanged,
              Notice latencyChanged) override;
    // Notices a change of the server's default sink, and a server that appears after none was
    // there or the last one went away.
    std::shared_ptr<void> listenDefaultDevice(Notice changed) override;
    // The server does not keep the computer awake: nothing to do.
    int allowIdleSleep() override;
    std::optional<std::uint32_t> bufferFrames(std::uint32_t device) override;
    std::optional<BufferFrameRange> bufferFrameRange(std::uint32_t device) override;
    bool setBufferFrames(std::uint32_t device, std::uint32_t frames) override;

    // What the outputs built here have met so far: how often the server found a stream's queue
    // empty while it played, and the target length the latest output asks for now. Any thread.
    struct Health {
        std::uint64_t underflows = 0;
        std::uint32_t targetFrames = 0;
    };
    Health health() const;

private:
    std::optional<std::string> m_server;
    std::shared_ptr<OutputRest> m_rest;
    RenderHistory m_history;
    std::function<void(pid_t)> m_renderThread;
    std::shared_ptr<OpenedSink> m_opened;   // shared with the graphs and the watch
    std::shared_ptr<OutputHealth> m_health; // shared with the graphs
};

} // namespace kestrune
