#include "MorseAudio/Linux/PulseBackend.h"

#include "MorseAudio/Linux/StreamLength.h"
#include "MorseCore/Clock.h"
#include "MorseCore/Numbers.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace kestrune {

namespace {

const char* const clientName = "Kestrune";

} // namespace

// The sink the latest output opened on. The device watch connects on its own, so its first look
// at the default sink may come after an output opened and the default changed: this is what that
// look compares with.
class OpenedSink {
public:
    void set(std::string sink) {
        std::lock_guard lock(m_mutex);
        m_sink = std::move(sink);
    }
    std::optional<std::string> get() const {
        std::lock_guard lock(m_mutex);
        return m_sink;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_sink;
};

// Counted on the outputs' loop threads, read anywhere.
struct OutputHealth {
    std::atomic<std::uint64_t> underflows{0};
    std::atomic<std::uint32_t> targetFrames{0};
};

namespace {

// A threaded main loop with one context, and waits on it bounded by a deadline.
class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ~Connection() { close(); }

    bool open() {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) {
            return false;
        }
        if (pa_threaded_mainloop_start(m_loop) < 0) {
            pa_threaded_mainloop_free(m_loop);
            m_loop = nullptr;
            return false;
        }
        return true;
    }

    // Stops the loop's thread; no callback runs after this returns. Not with the lock held.
    void close() {
        if (!m_loop) {
            return;
        }
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
    }

    pa_threaded_mainloop* loop() const { return m_loop; }
    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(m_loop); }
    void lock() const { pa_threaded_mainloop_lock(m_loop); }
    void unlock() const { pa_threaded_mainloop_unlock(m_loop); }
    void signal() const { pa_threaded_mainloop_signal(m_loop, 0); }

    // With the lock held: waits until `done` holds or `seconds` pass; true when it holds.
    bool waitUntil(const std::function<bool()>& done, double seconds) const {
        struct Timer {
            pa_threaded_mainloop* loop;
            bool fired = false;
        } timer{m_loop};
        timeval due{};
        pa_gettimeofday(&due);
        pa_timeval_add(&due, static_cast<pa_usec_t>(seconds * 1e6));
        pa_time_event* event = api()->time_new(
            api(), &due,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
                auto* fired = static_cast<Timer*>(data);
                fired->fired = true;
                pa_threaded_mainloop_signal(fired->loop, 0);
            },
            &timer);
        while (!done() && !timer.fired) {
            pa_threaded_mainloop_wait(m_loop);
        }
        api()->time_free(event);
        return done();
    }

    // With the lock held: waits for an operation to finish, at most `seconds`; drops it either way.
    bool waitFor(pa_operation* operation, double seconds) const {
        if (!operation) {
            return false;
        }
        const bool done = waitUntil(
            [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
            seconds);
        if (!done) {
            pa_operation_cancel(operation);
        }
        pa_operation_unref(operation);
        return done;
    }

private:
    pa_threaded_mainloop* m_loop = nullptr;
};

std::string serverError(pa_context* context) {
    return pa_strerror(pa_context_errno(context));
}

void signalLoop(void* connection) {
    static_cast<Connection*>(connection)->signal();
}

// One connection with one playback stream. The stream connects at the first start, so that
// nothing is pulled before the output starts; later stops and starts cork and uncork it.
class PulseGraph final : public AudioGraph {
public:
    PulseGraph(RenderCallback render, AudioBackend::Notice changed,
               AudioBackend::Notice latencyChanged, std::shared_ptr<OutputRest> rest,
               RenderHistory history, std::function<void(pid_t)> threadStarted,
               std::shared_ptr<OpenedSink> opened, std::shared_ptr<OutputHealth> health)
        : m_render(std::move(render))
        , m_changed(std::move(changed))
        , m_latencyChanged(std::move(latencyChanged))
        , m_rest(std::move(rest))
        , m_history(std::move(history))
        , m_threadStarted(std::move(threadStarted))
        , m_opened(std::move(opened))
        , m_health(std::move(health)) {
        m_health->targetFrames.store(m_length.frames());
    }

    ~PulseGraph() override {
        if (!m_connection.loop()) {
            return;
        }
        m_connection.lock();
        m_closing = true;
        if (m_announce) {
            m_connection.api()->defer_free(m_announce);
        }
        if (m_restTimer) {
            m_connection.api()->time_free(m_restTimer);
        }
        if (m_wake) {
            m_connection.api()->io_free(m_wake);
        }
        if (m_rest) {
            m_rest->setResting(false);
        }
        if (m_stream) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
            pa_stream_set_latency_update_callback(m_stream, nullptr, nullptr);
            if (m_streamConnected) {
                pa_stream_disconnect(m_stream);
            }
            pa_stream_unref(m_stream);
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        m_connection.unlock();
        m_connection.close();
    }

    std::expected<void, EngineError> open(const std::optional<std::string>& server,
                                          double sampleRate) {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE,
                                    sampleRate >= 1 && sampleRate <= PA_RATE_MAX
                                        ? static_cast<std::uint32_t>(std::lround(sampleRate))
                                        : 0u,
                                    1};
        if (!pa_sample_spec_valid(&format) || format.rate != sampleRate) {
            return std::unexpected(EngineError{"bad rate " + Numbers::shortest(sampleRate)});
        }
        m_rate = sampleRate;
        if (!m_connection.open()) {
            return std::unexpected(EngineError{"could not start the sound thread"});
        }
        m_connection.lock();
        announceThread();
        auto result = connect(server, format);
        m_connection.unlock();
        return result;
    }

    std::expected<void, EngineError> start() override {
        m_connection.lock();
        auto result = startLocked();
        m_connection.unlock();
        return result;
    }

    void stop() override {
        m_connection.lock();
        // A stopped output wakes as it starts again.
        wakeUp();
        if (m_streamConnected && !m_corked && pa_stream_get_state(m_stream) == PA_STREAM_READY) {
            m_connection.waitFor(pa_stream_cork(m_stream, 1, &PulseGraph::onSuccess, this),
                                 PulseBackend::answerTimeout);
        }
        m_corked = true;
        m_connection.unlock();
    }

    bool isRunning() const override {
        m_connection.lock();
        const bool running = m_streamConnected && !m_corked &&
                             pa_context_get_state(m_context) == PA_CONTEXT_READY &&
                             pa_stream_get_state(m_stream) == PA_STREAM_READY;
        m_connection.unlock();
        return running;
    }

    // The sink's index, plus one so that the first sink is not taken for "no device".
    std::optional<std::uint32_t> currentDevice() const override {
        m_connection.lock();
        std::optional<std::uint32_t> device;
        if (m_streamConnected && pa_stream_get_state(m_stream) == PA_STREAM_READY) {
            const std::uint32_t index = pa_stream_get_device_index(m_stream);
            if (index != PA_INVALID_INDEX) {
                device = index + 1;
            }
        }
        m_connection.unlock();
        return device;
    }

    // The stream's latency as the server measures it, up to where a change is written: the
    // sink's own part as the device part, what waits in the stream's buffer beyond it as the
    // stream part. A stream played dry (its queue empty, or the server's reading ahead of what
    // was written) still waits behind the sink.
    OutputLatencyParts latencyParts() const override {
        OutputLatencyParts parts;
        m_connection.lock();
        if (m_streamConnected && pa_stream_get_state(m_stream) == PA_STREAM_READY) {
            m_connection.waitFor(
                pa_stream_update_timing_info(m_stream, &PulseGraph::onSuccess,
                                             const_cast<void*>(static_cast<const void*>(this))),
                PulseBackend::answerTimeout);
            if (const auto reading = readLatency(m_stream)) {
                // A change is heard from the first piece rewritten, about rewriteLead and half a
                // piece ahead of what plays, not behind the whole queue.
                double heard = frames(reading->total);
                if (m_history.restore) {
                    heard = std::min(heard, PulseBackend::rewriteLead * m_rate +
                                                PulseBackend::pieceFrames / 2.0);
                }
                const double deviceFrames = std::min(frames(reading->sink), heard);
                parts.deviceFrames = static_cast<std::uint32_t>(std::lround(deviceFrames));
                parts.streamFrames =
                    static_cast<std::uint32_t>(std::lround(std::max(heard - deviceFrames, 0.0)));
                parts.sampleRate = m_rate;
            }
        }
        m_connection.unlock();
        return parts;
    }

private:
    double frames(pa_usec_t usec) const {
        return std::min(static_cast<double>(usec) * m_rate / 1e6, 4294967295.0);
    }

    struct LatencyReading {
        pa_usec_t total = 0; // the stream's queue and the sink's; 0 when read ahead
        pa_usec_t sink = 0;
    };

    static std::optional<LatencyReading> readLatency(pa_stream* stream) {
        pa_usec_t total = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream, &total, &negative) != 0) {
            return std::nullopt;
        }
        LatencyReading reading{negative ? 0 : total, 0};
        if (const pa_timing_info* timing = pa_stream_get_timing_info(stream)) {
            reading.sink = timing->sink_usec;
        }
        return reading;
    }

    std::expected<void, EngineError> connect(const std::optional<std::string>& server,
                                             const pa_sample_spec& format) {
        m_context = pa_context_new(m_connection.api(), clientName);
        if (!m_context) {
            return std::unexpected(EngineError{"could not make a sound server connection"});
        }
        pa_context_set_state_callback(m_context, &PulseGraph::onContextState, this);
        if (pa_context_connect(m_context, server ? server->c_str() : nullptr,
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return std::unexpected(EngineError{"no sound server: " + serverError(m_context)});
        }
        const bool settled = m_connection.waitUntil(
            [this] {
                return !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) ||
                       pa_context_get_state(m_context) == PA_CONTEXT_READY;
            },
            PulseBackend::answerTimeout);
        if (!settled) {
            return std::unexpected(EngineError{"the sound server did not answer"});
        }
        if (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            return std::unexpected(EngineError{"no sound server: " + serverError(m_context)});
        }
        m_stream = pa_stream_new(m_context, clientName, &format, nullptr);
        if (!m_stream) {
            return std::unexpected(
                EngineError{"the sound server refused the stream: " + serverError(m_context)});
        }
        pa_stream_set_state_callback(m_stream, &PulseGraph::onStreamState, this);
        pa_stream_set_write_callback(m_stream, &PulseGraph::onWrite, this);
        pa_stream_set_moved_callback(m_stream, &PulseGraph::onMoved, this);
        pa_stream_set_underflow_callback(m_stream, &PulseGraph::onUnderflow, this);
        pa_stream_set_latency_update_callback(m_stream, &PulseGraph::onLatencyUpdate, this);
        return {};
    }

    std::expected<void, EngineError> startLocked() {
        if (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            return std::unexpected(EngineError{"lost the sound server: " + serverError(m_context)});
        }
        if (!m_streamConnected) {
            const pa_buffer_attr attributes = bufferAttributes(m_length.frames());
            const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                              PA_STREAM_AUTO_TIMING_UPDATE |
                                                              PA_STREAM_INTERPOLATE_TIMING);
            if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr,
                                           nullptr) < 0) {
                return std::unexpected(
                    EngineError{"the sound server refused the stream: " + serverError(m_context)});
            }
            m_streamConnected = true;
            m_corked = false;
            m_length.restarted(monotonicSeconds());
            watchRest();
            const bool settled = m_connection.waitUntil(
                [this] { return pa_stream_get_state(m_stream) != PA_STREAM_CREATING; },
                PulseBackend::answerTimeout);
            if (!settled) {
                return std::unexpected(EngineError{"the sound server did not answer"});
            }
            if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
                return std::unexpected(
                    EngineError{"the sound server refused the stream: " + serverError(m_context)});
            }
            if (const char* sink = pa_stream_get_device_name(m_stream); sink && m_opened) {
                m_opened->set(sink);
            }
            return {};
        }
        if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            return std::unexpected(EngineError{"the stream was lost: " + serverError(m_context)});
        }
        if (m_corked) {
            if (!m_connection.waitFor(pa_stream_cork(m_stream, 0, &PulseGraph::onSuccess, this),
                                      PulseBackend::answerTimeout)) {
                return std::unexpected(EngineError{"the sound server did not answer"});
            }
            m_corked = false;
            m_length.restarted(monotonicSeconds());
            // What was queued before the stop is stale: the render thread renders it again from
            // what plays now.
            if (m_rest) {
                m_rest->soundNow();
            }
        }
        return {};
    }

    // A queue of `frames`, asked for in two halves less what the sink keeps (the server gives
    // the sink what the queue holds beyond two requests, shared with the stream), and played
    // again after running dry as soon as a few pieces are back.
    static pa_buffer_attr bufferAttributes(std::uint32_t frames) {
        constexpr auto serverChooses = static_cast<std::uint32_t>(-1);
        const std::uint32_t request = (frames - 2 * PulseBackend::sinkFrames) / 2;
        return {serverChooses, static_cast<std::uint32_t>(frames * sizeof(float)),
                static_cast<std::uint32_t>(4 * PulseBackend::pieceFrames * sizeof(float)),
                static_cast<std::uint32_t>(request * sizeof(float)), serverChooses};
    }

    // Tells whoever asked the id of the loop's thread, which renders, once it runs.
    void announceThread() {
        if (!m_threadStarted) {
            return;
        }
        m_announce = m_connection.api()->defer_new(
            m_connection.api(),
            [](pa_mainloop_api* api, pa_defer_event* event, void* data) {
                api->defer_enable(event, 0);
                static_cast<PulseGraph*>(data)->m_threadStarted(
                    static_cast<pid_t>(syscall(SYS_gettid)));
            },
            this);
    }

    // The methods below run on the loop's thread with its lock held.

    // Looks for silence every restCheck (and, awake, whether the stream may shorten), and listens
    // for wakes.
    void watchRest() {
        if (!m_rest || m_rest->descriptor() < 0 || m_restTimer) {
            return;
        }
        m_lastSound = monotonicNanoseconds();
        m_wake = m_connection.api()->io_new(
            m_connection.api(), m_rest->descriptor(), PA_IO_EVENT_INPUT,
            [](pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* data) {
                auto* graph = static_cast<PulseGraph*>(data);
                graph->m_rest->drain();
                graph->wakeUp();
                graph->soundChange();
            },
            this);
        const timeval due = restDue();
        m_restTimer =
            m_connection.api()->time_new(m_connection.api(), &due, &PulseGraph::onRestCheck, this);
    }

    // A change sounds now, not behind the queue: what is queued beyond the lead is rendered
    // again over itself, from where a fresh report says the sink plays. A report even a moment
    // old may predate a stalled server playing what it missed, and a change written behind what
    // already played is lost; the round trip costs a fraction of a millisecond.
    void soundChange() {
        if (m_changeAsked || m_corked || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            return;
        }
        pa_operation* operation = pa_stream_update_timing_info(
            m_stream,
            [](pa_stream*, int, void* data) {
                auto* graph = static_cast<PulseGraph*>(data);
                graph->m_changeAsked = false;
                graph->writeChange();
            },
            this);
        if (!operation) {
            writeChange();
            return;
        }
        pa_operation_unref(operation);
        m_changeAsked = true;
    }

    // With nothing queued that far ahead, a piece is written at once.
    void writeChange() {
        if (!m_closing && !m_corked && pa_stream_get_state(m_stream) == PA_STREAM_READY &&
            !rewrite()) {
            onWrite(m_stream, PulseBackend::pieceFrames * sizeof(float), this);
        }
    }

    static timeval restDue() {
        timeval due{};
        pa_gettimeofday(&due);
        pa_timeval_add(&due, static_cast<pa_usec_t>(PulseBackend::restCheck * 1e6));
        return due;
    }

    static void onRestCheck(pa_mainloop_api* api, pa_time_event* event, const timeval*,
                            void* data) {
        auto* graph = static_cast<PulseGraph*>(data);
        const auto quiet = static_cast<double>(monotonicNanoseconds() - graph->m_lastSound) / 1e9;
        if (!graph->m_resting && !graph->m_corked && quiet >= PulseBackend::restAfter &&
            pa_stream_get_state(graph->m_stream) == PA_STREAM_READY) {
            graph->m_resting = true;
            graph->m_rest->setResting(true);
            pa_buffer_attr rest = bufferAttributes(PulseBackend::restFrames);
            rest.minreq = PulseBackend::restRequestFrames * sizeof(float);
            if (pa_operation* operation =
                    pa_stream_set_buffer_attr(graph->m_stream, &rest, nullptr, nullptr)) {
                pa_operation_unref(operation);
            }
        } else if (!graph->m_resting && !graph->m_corked &&
                   pa_stream_get_state(graph->m_stream) == PA_STREAM_READY &&
                   graph->m_length.calm(monotonicSeconds())) {
            graph->askLength(graph->m_stream);
        }
        const timeval due = restDue();
        api->time_restart(event, &due);
    }

    // Leaves the rest for the buffer it had before. True when the stream rested and is ready to
    // be written; the caller rewrites the queued silence, so that the next sound is not heard
    // behind it.
    bool wakeUp() {
        if (!m_resting) {
            return false;
        }
        m_resting = false;
        m_rest->setResting(false);
        m_lastSound = monotonicNanoseconds();
        // The buffer it had grown to before the rest: starting small again would run dry on a
        // busy machine, and each gap would be heard in the tone.
        if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            return false;
        }
        const pa_buffer_attr awake = bufferAttributes(m_length.frames());
        if (pa_operation* operation =
                pa_stream_set_buffer_attr(m_stream, &awake, nullptr, nullptr)) {
            pa_operation_unref(operation);
        }
        return true;
    }

    // Frames queued ahead of what plays now, the sink's part included; none before the server
    // has told. What plays is the server's latest report run on at the stream's rate. libpulse's
    // own smoothed clock, used only until a report has come, bends slowly after the server
    // stalls and then plays what it missed at once: it was seen lagging what plays by up to
    // 36 ms for seconds after, and a change written that far behind is lost.
    std::optional<std::int64_t> queuedFrames() const {
        if (const auto reported = reportedQueue()) {
            return std::max<std::int64_t>(*reported, 0);
        }
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(m_stream, &latency, &negative) != 0) {
            return std::nullopt;
        }
        return negative ? 0 : static_cast<std::int64_t>(std::llround(frames(latency)));
    }

    // What the server's latest timing report says is queued now: its read index less the sink's
    // part, moved on by the time since the report while the stream plays, against what was
    // written. None while the report's read index is out of date.
    std::optional<std::int64_t> reportedQueue() const {
        const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
        if (!timing || timing->read_index_corrupt) {
            return std::nullopt;
        }
        double played =
            static_cast<double>(timing->read_index) / sizeof(float) - frames(timing->sink_usec);
        if (timing->playing) {
            played += frames(pa_timeval_age(&timing->timestamp));
        }
        return m_written - static_cast<std::int64_t>(std::llround(played));
    }

    // The host time at which a frame `ahead` frames beyond what plays now is heard.
    std::uint64_t heardAt(std::int64_t ahead) const {
        const double seconds = static_cast<double>(std::max<std::int64_t>(ahead, 0)) / m_rate;
        return static_cast<std::uint64_t>(monotonicNanoseconds()) +
               static_cast<std::uint64_t>(std::llround(seconds * 1e9));
    }

    // Renders `frames` (whole pieces) from frame m_written on, keeping the state before each
    // piece, and writes them `seekFrames` from the end of what is queued (0 appends; less takes
    // back that much). Each piece is rendered for the host time it is to be heard at, the first
    // at `host`: time runs on with the sound however far ahead it is rendered, so the renderer
    // hears a stop only where the sound stopped. True when any of it is not silent. The render
    // thread.
    bool writePieces(std::int64_t frames, std::int64_t seekFrames, std::uint64_t host) {
        constexpr std::int64_t piece = PulseBackend::pieceFrames;
        auto offset =
            static_cast<std::int64_t>(seekFrames * static_cast<std::int64_t>(sizeof(float)));
        bool sound = false;
        std::int64_t rendered = 0;
        while (frames > 0) {
            void* buffer = nullptr;
            std::size_t size = static_cast<std::size_t>(frames) * sizeof(float);
            if (pa_stream_begin_write(m_stream, &buffer, &size) < 0 || !buffer) {
                return sound;
            }
            const std::int64_t count =
                std::min(static_cast<std::int64_t>(size / sizeof(float)), frames) / piece * piece;
            if (count == 0) {
                pa_stream_cancel_write(m_stream);
                return sound;
            }
            auto* samples = static_cast<float*>(buffer);
            for (std::int64_t done = 0; done < count; done += piece) {
                if (m_history.keep) {
                    m_history.keep(static_cast<std::size_t>(m_written / piece));
                }
                const double seconds = static_cast<double>(rendered) / m_rate;
                m_render(samples + done, static_cast<int>(piece),
                         host + static_cast<std::uint64_t>(std::llround(seconds * 1e9)));
                m_written += piece;
                rendered += piece;
            }
            // Any sound keeps the stream awake; a silent buffer is all zeros.
            sound =
                sound || std::any_of(samples, samples + count, [](float x) { return x != 0.0f; });
            if (pa_stream_write(m_stream, buffer, static_cast<std::size_t>(count) * sizeof(float),
                                nullptr, offset, PA_SEEK_RELATIVE) < 0) {
                return sound;
            }
            offset = 0;
            frames -= count;
        }
        return sound;
    }

    // Renders the queue again from the first piece rewriteLead ahead of what plays, with what
    // has changed since it was rendered, over what was written there. False when nothing that
    // far ahead is queued (or the output keeps no history): the caller appends. The render
    // thread.
    bool rewrite() {
        constexpr std::int64_t piece = PulseBackend::pieceFrames;
        if (!m_history.restore || m_history.count < 2) {
            return false;
        }
        const auto queued = queuedFrames();
        if (!queued) {
            return false;
        }
        const std::int64_t playing = m_written - *queued;
        const std::int64_t lead = std::llround(PulseBackend::rewriteLead * m_rate);
        std::int64_t first = (playing + lead + piece - 1) / piece;
        // Only the latest pieces' states are kept.
        const auto kept = static_cast<std::int64_t>(m_history.count) - 1;
        first = std::max({first, m_written / piece - kept, std::int64_t{0}});
        const std::int64_t from = first * piece;
        if (from >= m_written) {
            return false;
        }
        m_history.restore(static_cast<std::size_t>(first));
        const std::int64_t end = m_written;
        m_written = from;
        if (writePieces(end - from, from - end, heardAt(from - playing))) {
            m_lastSound = monotonicNanoseconds();
        }
        return true;
    }

    void changed() {
        if (!m_closing && m_changed) {
            m_changed();
        }
    }

    // The callbacks below run on the loop's thread with its lock held.

    static void onContextState(pa_context* context, void* data) {
        auto* graph = static_cast<PulseGraph*>(data);
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
            graph->changed();
        }
        graph->m_connection.signal();
    }

    static void onStreamState(pa_stream* stream, void* data) {
        auto* graph = static_cast<PulseGraph*>(data);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            graph->changed();
        }
        graph->m_connection.signal();
    }

    static void onMoved(pa_stream*, void* data) { static_cast<PulseGraph*>(data)->changed(); }

    static void onUnderflow(pa_stream* stream, void* data) {
        auto* graph = static_cast<PulseGraph*>(data);
        graph->m_health->underflows.fetch_add(1, std::memory_order_relaxed);
        if (graph->m_closing ||
            !graph->m_length.underflowed(monotonicSeconds(), graph->m_resting)) {
            return;
        }
        graph->askLength(stream);
    }

    // Asks the server for the stream length the output has come to.
    void askLength(pa_stream* stream) {
        m_health->targetFrames.store(m_length.frames());
        const pa_buffer_attr attributes = bufferAttributes(m_length.frames());
        if (pa_operation* operation =
                pa_stream_set_buffer_attr(stream, &attributes, &PulseGraph::onLengthAsked, this)) {
            pa_operation_unref(operation);
        }
    }

    static void onLengthAsked(pa_stream*, int success, void* data) {
        auto* graph = static_cast<PulseGraph*>(data);
        if (success && !graph->m_closing && graph->m_latencyChanged) {
            graph->m_latencyChanged();
        }
    }

    // The server's timing reports: the first that shows a latency is told, since a reading
    // taken as the stream started may have come before anything was queued or the sink ran.
    static void onLatencyUpdate(pa_stream* stream, void* data) {
        auto* graph = static_cast<PulseGraph*>(data);
        if (graph->m_latencyTold || graph->m_closing || !graph->m_latencyChanged) {
            return;
        }
        if (const auto reading = readLatency(stream);
            reading && (reading->total || reading->sink)) {
            graph->m_latencyTold = true;
            graph->m_latencyChanged();
        }
    }

    static void onSuccess(pa_stream*, int, void* data) {
        signalLoop(&static_cast<PulseGraph*>(data)->m_connection);
    }

    // The render thread: renders straight into the server's memory blocks, whole pieces, at
    // least what the server asked for. No lock, no allocation of ours; the clock read is a vDSO
    // call.
    static void onWrite(pa_stream*, std::size_t bytes, void* data) {
        auto* graph = static_cast<PulseGraph*>(data);
        constexpr std::size_t piece = PulseBackend::pieceFrames;
        const std::size_t pieces = (bytes / sizeof(float) + piece - 1) / piece;
        if (pieces == 0) {
            return;
        }
        const std::uint64_t host = graph->heardAt(graph->queuedFrames().value_or(0));
        if (graph->writePieces(static_cast<std::int64_t>(pieces * piece), 0, host)) {
            graph->m_lastSound = monotonicNanoseconds();
            // A sound nobody woke the rest for (keyed on the main thread, or in the moment the
            // rest began): it is written again ahead of the silence queued so far.
            if (graph->wakeUp()) {
                graph->rewrite();
            }
        }
    }

    Connection m_connection;
    RenderCallback m_render;
    AudioBackend::Notice m_changed;
    AudioBackend::Notice m_latencyChanged;
    std::shared_ptr<OutputRest> m_rest;
    RenderHistory m_history;
    std::function<void(pid_t)> m_threadStarted;
    std::shared_ptr<OpenedSink> m_opened;
    std::shared_ptr<OutputHealth> m_health;
    pa_defer_event* m_announce = nullptr;
    pa_time_event* m_restTimer = nullptr;
    pa_io_event* m_wake = nullptr;
    std::int64_t m_lastSound = 0; // monotonic ns of the latest buffer that was not silent
    std::int64_t m_written = 0;   // frames written since the stream connected
    bool m_resting = false;
    bool m_changeAsked = false; // a report is on its way, after which a change is written
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    StreamLength m_length;
    double m_rate = 0;
    bool m_streamConnected = false;
    bool m_corked = true;
    bool m_closing = false;
    bool m_latencyTold = false;
};

// Keeps a connection to the server to hear of default-sink changes, and tries again every
// reconnectInterval while there is no server.
class DeviceWatch {
public:
    DeviceWatch(std::optional<std::string> server, AudioBackend::Notice changed,
                std::shared_ptr<const OpenedSink> opened)
        : m_server(std::move(server))
        , m_changed(std::move(changed))
        , m_opened(std::move(opened)) {}

    ~DeviceWatch() {
        if (!m_connection.loop()) {
            return;
        }
        m_connection.lock();
        m_closing = true;
        if (m_retry) {
            m_connection.api()->time_free(m_retry);
            m_retry = nullptr;
        }
        dropContext();
        m_connection.unlock();
        m_connection.close();
    }

    bool open() {
        if (!m_connection.open()) {
            return false;
        }
        m_connection.lock();
        connect();
        m_connection.unlock();
        return true;
    }

private:
    // The methods below run with the loop's lock held.

    void connect() {
        m_context = pa_context_new(m_connection.api(), clientName);
        if (!m_context) {
            scheduleRetry();
            return;
        }
        pa_context_set_state_callback(m_context, &DeviceWatch::onState, this);
        pa_context_set_subscribe_callback(m_context, &DeviceWatch::onEvent, this);
        if (pa_context_connect(m_context, m_server ? m_server->c_str() : nullptr,
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            lost();
        }
    }

    void dropContext() {
        if (!m_context) {
            return;
        }
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }

    void lost() {
        dropContext();
        m_knownSink.reset();
        m_missed = true;
        scheduleRetry();
    }

    void scheduleRetry() {
        if (m_closing || m_retry) {
            return;
        }
        timeval due{};
        pa_gettimeofday(&due);
        pa_timeval_add(&due, static_cast<pa_usec_t>(PulseBackend::reconnectInterval * 1e6));
        m_retry = m_connection.api()->time_new(
            m_connection.api(), &due,
            [](pa_mainloop_api* api, pa_time_event* event, const timeval*, void* data) {
                auto* watch = static_cast<DeviceWatch*>(data);
                api->time_free(event);
                watch->m_retry = nullptr;
                watch->connect();
            },
            this);
    }

    void ready() {
        pa_operation_unref(
            pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
        readDefaultSink();
        // A server that came after none was there: the output may play again.
        if (m_missed) {
            m_missed = false;
            notify();
        }
    }

    void readDefaultSink() {
        if (pa_operation* operation =
                pa_context_get_server_info(m_context, &DeviceWatch::onServerInfo, this)) {
            pa_operation_unref(operation);
        }
    }

    void notify() {
        if (!m_closing && m_changed) {
            m_changed();
        }
    }

    static void onState(pa_context* context, void* data) {
        auto* watch = static_cast<DeviceWatch*>(data);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            watch->ready();
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            // libpulse holds its own reference while it calls back, so dropping ours is safe.
            watch->lost();
        }
    }

    static void onEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* data) {
        auto* watch = static_cast<DeviceWatch*>(data);
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER) {
            watch->readDefaultSink();
        }
    }

    static void onServerInfo(pa_context*, const pa_server_info* info, void* data) {
        auto* watch = static_cast<DeviceWatch*>(data);
        if (!info) {
            return;
        }
        std::string sink = info->default_sink_name ? info->default_sink_name : "";
        // The first look has no sink of its own to compare with: an output that opened before it
        // on another sink missed the change.
        const std::optional<std::string> before =
            watch->m_knownSink ? watch->m_knownSink : watch->m_opened->get();
        const bool differs = before && *before != sink;
        watch->m_knownSink = std::move(sink);
        if (differs) {
            watch->notify();
        }
    }

    Connection m_connection;
    std::optional<std::string> m_server;
    AudioBackend::Notice m_changed;
    std::shared_ptr<const OpenedSink> m_opened;
    pa_context* m_context = nullptr;
    pa_time_event* m_retry = nullptr;
    std::optional<std::string> m_knownSink;
    bool m_missed = false;
    bool m_closing = false;
};

} // namespace

PulseBackend::PulseBackend(std::optional<std::string> server)
    : m_server(std::move(server))
    , m_opened(std::make_shared<OpenedSink>())
    , m_health(std::make_shared<OutputHealth>()) {}

PulseBackend::~PulseBackend() = default;

double PulseBackend::outputRate() {
    return rate;
}

void PulseBackend::letRest(std::shared_ptr<OutputRest> rest) {
    m_rest = std::move(rest);
}

void PulseBackend::letRewrite(RenderHistory history) {
    m_history = std::move(history);
}

void PulseBackend::onRenderThread(std::function<void(pid_t)> started) {
    m_renderThread = std::move(started);
}

std::expected<std::unique_ptr<AudioGraph>, EngineError>
PulseBackend::makeGraph(double sampleRate, RenderCallback render, Notice configurationChanged,
                        Notice latencyChanged) {
    auto graph = std::make_unique<PulseGraph>(std::move(render), std::move(configurationChanged),
                                              std::move(latencyChanged), m_rest, m_history,
                                              m_renderThread, m_opened, m_health);
    if (auto opened = graph->open(m_server, sampleRate); !opened) {
        return std::unexpected(opened.error());
    }
    return graph;
}

std::shared_ptr<void> PulseBackend::listenDefaultDevice(Notice changed) {
    auto watch = std::make_shared<DeviceWatch>(m_server, std::move(changed), m_opened);
    if (!watch->open()) {
        return nullptr;
    }
    return watch;
}

int PulseBackend::allowIdleSleep() {
    return 0;
}

std::optional<std::uint32_t> PulseBackend::bufferFrames(std::uint32_t) {
    return std::nullopt;
}

std::optional<BufferFrameRange> PulseBackend::bufferFrameRange(std::uint32_t) {
    return std::nullopt;
}

bool PulseBackend::setBufferFrames(std::uint32_t, std::uint32_t) {
    return false;
}

PulseBackend::Health PulseBackend::health() const {
    return {m_health->underflows.load(), m_health->targetFrames.load()};
}

} // namespace kestrune
