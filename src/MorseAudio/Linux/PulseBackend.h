#pragma once

#include "MorseAudio/AudioBackend.h"

#include <optional>
#include <string>

namespace kestrune {

class OpenedSink;
struct OutputHealth;

// The sound output on a PulseAudio server (or PipeWire's pulse server) through libpulse's
// asynchronous API: each graph is one connection with one mono float playback stream, written
// by libpulse's own thread, which is the render thread.
//
// The stream keeps a deep queue on the server (StreamLength), so that a stalled server main
// thread, which relays our writes and its requests, still finds sound queued; the sink's own
// buffer stays short (sinkFrames), asked for with early requests so that the server also asks for
// data every time its sink has taken that much, which tells the output the server is alive. The
// queue is rendered ahead in pieces of pieceFrames, the renderer's state kept before each. When
// what the feed plays changes, the output puts back the state kept before the first piece the
// server cannot have read by the time the write reaches it (StreamPosition), renders urgentFrames
// from there and writes them over the queue at once, then renders the rest of the queue again a
// chunk at a time; nothing is written where the server has already read, so nothing depends on
// the server rewinding its sink. While the server is not heard from (stalled), a change waits for
// it and is then written where its sink plays. After restAfter of silence the stream rests: the
// sink keeps restSinkFrames, so that the server wakes seldom; a change then sounds up to that much
// later, and the stream takes the short buffer again.
class PulseBackend final : public AudioBackend {
public:
    static constexpr double rate = 48000;                 // Hz; the server converts to the device's
    static constexpr double answerTimeout = 1.0;          // s to wait for the server to answer
    static constexpr double reconnectInterval = 1.0;      // s between attempts to find a server
    static constexpr std::uint32_t pieceFrames = 64;      // a change starts on a piece's edge
    static constexpr std::uint32_t sinkFrames = 256;      // the sink's buffer while awake: 5.3 ms
    static constexpr std::uint32_t restSinkFrames = 1024; // the sink's buffer at rest: 21 ms
    static constexpr double restAfter = 3.0;              // s of silence before the stream rests
    static constexpr double restCheck = 1.0;              // s between looks
    // How long a write takes to reach the server's sink thread, beyond the sink's buffer: the
    // change is written that far past what the sink can have read.
    static constexpr double transitMargin = 0.0045; // s
    // Rendered and written at once after a change, before the rest of the queue.
    static constexpr std::uint32_t urgentFrames = 1024;
    static constexpr std::uint32_t chunkFrames = 4096; // the rest, a chunk per loop turn
    // A server that plays asks for data every sink buffer; one not heard from in this many
    // buffers (and stallSlack more) is taken to be stalled.
    static constexpr double stallBuffers = 3;
    static constexpr double stallSlack = 0.002; // s

    // `server` is a libpulse server string ("unix:/path/native"); none means the default server.
    explicit PulseBackend(std::optional<std::string> server = std::nullopt);
    ~PulseBackend() override;

    double outputRate() override;
    void onRenderThread(std::function<void(pid_t)> started) override;
    std::expected<std::unique_ptr<AudioGraph>, EngineError>
    makeGraph(double sampleRate, OutputFeed& feed, Notice configurationChanged,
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
    // empty while it played, the target length the latest output asks for now, how often a
    // stream rested, the changes written, those that waited for a stalled server, and the time
    // from a change being made (a key going down) to its write (in all, and the longest). Any
    // thread.
    struct Health {
        std::uint64_t underflows = 0;
        std::uint32_t targetFrames = 0;
        std::uint64_t rests = 0;
        std::uint64_t changes = 0;
        std::uint64_t waited = 0;
        std::uint64_t changeNanos = 0;
        std::uint64_t longestChangeNanos = 0;
    };
    Health health() const;

private:
    std::optional<std::string> m_server;
    std::function<void(pid_t)> m_renderThread;
    std::shared_ptr<OpenedSink> m_opened;   // shared with the graphs and the watch
    std::shared_ptr<OutputHealth> m_health; // shared with the graphs
};

} // namespace kestrune
