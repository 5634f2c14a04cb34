#include "MorseAudio/Linux/PulseBackend.h"

#include "MorseAudio/ChangeSignal.h"
#include "MorseAudio/Linux/StreamLength.h"
#include "MorseAudio/Linux/StreamPosition.h"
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
    std::atomic<std::uint64_t> rests{0};
    std::atomic<std::uint64_t> changes{0};
    std::atomic<std::uint64_t> waited{0};
    std::atomic<std::uint64_t> changeNanos{0};
    std::atomic<std::uint64_t> longestChangeNanos{0};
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
    PulseGraph(OutputFeed& feed, AudioBackend::Notice changed, AudioBackend::Notice latencyChanged,
               std::function<void(pid_t)> threadStarted, std::shared_ptr<OpenedSink> opened,
               std::shared_ptr<OutputHealth> health)
        : m_feed(feed)
        , m_changed(std::move(changed))
        , m_latencyChanged(std::move(latencyChanged))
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
        pa_mainloop_api* api = m_connection.api();
        if (m_announce) {
            api->defer_free(m_announce);
        }
        if (m_continuation) {
            api->defer_free(m_continuation);
        }
        if (m_restTimer) {
            api->time_free(m_restTimer);
        }
        if (m_signal) {
            api->io_free(m_signal);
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
        m_position = StreamPosition(sampleRate);
        publishLatency(PulseBackend::sinkFrames);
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

    // Where a change is heard: the sink's own buffer as the device part, and the way past it
    // (the write's margin, half a piece on average) as the stream part. Not the queue's length:
    // a change is written over it. Read from what the loop thread last published, without
    // waiting for it.
    OutputLatencyParts latencyParts() const override {
        OutputLatencyParts parts;
        parts.deviceFrames = m_sinkLatencyFrames.load();
        parts.streamFrames = static_cast<std::uint32_t>(
            std::lround(PulseBackend::transitMargin * m_rate + PulseBackend::pieceFrames / 2.0));
        parts.sampleRate = m_rate;
        return parts;
    }

private:
    static constexpr std::uint32_t prebufFrames = 1024;
    static constexpr double silenceTaken = 0.5;

    double frames(pa_usec_t usec) const {
        return std::min(static_cast<double>(usec) * m_rate / 1e6, 4294967295.0);
    }
    std::int64_t nanos(double frameCount) const {
        return static_cast<std::int64_t>(std::llround(frameCount / m_rate * 1e9));
    }

    // A deep queue of `queueFrames`, of which the sink keeps `sink` (with early requests the
    // server asks for data each time the sink has taken that much), played again after running
    // dry once a little is back.
    static pa_buffer_attr attributes(std::uint32_t queueFrames, std::uint32_t sink) {
        constexpr auto serverChooses = static_cast<std::uint32_t>(-1);
        return {serverChooses, static_cast<std::uint32_t>(queueFrames * sizeof(float)),
                static_cast<std::uint32_t>(prebufFrames * sizeof(float)),
                static_cast<std::uint32_t>(sink * sizeof(float)), serverChooses};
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
            const pa_buffer_attr wanted = attributes(m_length.frames(), PulseBackend::sinkFrames);
            const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_EARLY_REQUESTS |
                                                              PA_STREAM_AUTO_TIMING_UPDATE);
            if (pa_stream_connect_playback(m_stream, nullptr, &wanted, flags, nullptr, nullptr) <
                0) {
                return std::unexpected(
                    EngineError{"the sound server refused the stream: " + serverError(m_context)});
            }
            m_streamConnected = true;
            m_corked = false;
            m_length.restarted(monotonicSeconds());
            watch();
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
            // What was queued before the stop is stale, and where the sink plays is known again
            // only from a report asked for now: the queue is written again from there.
            m_position.forget();
            m_lastChangeAt = 0;
            m_pending = true;
            m_pendingSince = monotonicNanoseconds();
            if (pa_operation* operation =
                    pa_stream_update_timing_info(m_stream, nullptr, nullptr)) {
                pa_operation_unref(operation);
            }
        }
        return {};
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

    // Listens for the feed's changes, renders the rest of a rewritten queue a chunk per turn of
    // the loop, and looks for silence every restCheck.
    void watch() {
        pa_mainloop_api* api = m_connection.api();
        if (!m_continuation) {
            m_continuation = api->defer_new(
                api,
                [](pa_mainloop_api*, pa_defer_event*, void* data) {
                    static_cast<PulseGraph*>(data)->continueRewrite();
                },
                this);
            api->defer_enable(m_continuation, 0);
        }
        if (!m_signal && m_feed.changes().descriptor() >= 0) {
            m_signal = api->io_new(
                api, m_feed.changes().descriptor(), PA_IO_EVENT_INPUT,
                [](pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* data) {
                    auto* graph = static_cast<PulseGraph*>(data);
                    if (const std::int64_t madeAt = graph->m_feed.changes().take()) {
                        graph->changeCame(madeAt);
                    }
                },
                this);
        }
        if (!m_restTimer) {
            m_lastSound = monotonicNanoseconds();
            const timeval due = restDue();
            m_restTimer = api->time_new(api, &due, &PulseGraph::onRestCheck, this);
        }
    }

    // A change made at `madeAt` (monotonic ns) waits to be written; changes made before one is
    // written go with it.
    void changeCame(std::int64_t madeAt) {
        if (!m_pending) {
            m_pending = true;
            m_pendingSince = madeAt;
            m_waitCounted = false;
        }
        writePending();
    }

    bool ready() const {
        return !m_closing && m_streamConnected && !m_corked &&
               pa_stream_get_state(m_stream) == PA_STREAM_READY;
    }

    // Whether the sink may hold a rest's buffer: while resting, and until the rest's last buffer
    // has played after a wake.
    bool wide(std::int64_t now) const { return m_resting || now < m_wideUntil; }

    // The sink's buffer a change must be written beyond: the short one awake, the rest's while
    // wide; more where the server kept more than asked for.
    double sinkLead(std::int64_t now) const {
        double sink = wide(now) ? PulseBackend::restSinkFrames : PulseBackend::sinkFrames;
        if (const pa_timing_info* timing = pa_stream_get_timing_info(m_stream)) {
            sink = std::max(sink, frames(timing->configured_sink_usec));
        }
        return sink;
    }

    // How long the server may go without a word before it is taken to be stalled.
    std::int64_t stallWindow(std::int64_t now) const {
        const double sink = wide(now) ? PulseBackend::restSinkFrames : PulseBackend::sinkFrames;
        return nanos(PulseBackend::stallBuffers * sink) +
               static_cast<std::int64_t>(PulseBackend::stallSlack * 1e9);
    }

    // Writes the change that waits, if the server can take it now: where the sink plays is known
    // and the server was heard from lately. A change made while the server stalls waits for its
    // next word and is then written where its sink plays, later than the key but whole.
    void writePending() {
        if (!m_pending || !ready()) {
            return;
        }
        const std::int64_t now = monotonicNanoseconds();
        const double margin = PulseBackend::transitMargin * m_rate;
        const double transit = margin + static_cast<double>(m_transit) * m_rate / 1e9;
        auto earliest = m_position.earliest(now, sinkLead(now) + transit, transit);
        // A change goes as long after the previous change that sounded as the time between them
        // while that sound goes on, so that an element keeps its length (its release as late as
        // its press came out after a wake or a stalled server), and while the stream waits for
        // its sink or for data, when what plays stands still. In the silence after it, a lag so
        // built up is taken back, a silence shortened by at most silenceTaken. Never before the
        // previous change, or it would undo it.
        if (earliest && m_lastChangeAt != 0) {
            // Between the two changes as they were made, not as they were written.
            const double elapsed =
                static_cast<double>(m_pendingSince - m_lastChangeAt) * m_rate / 1e9;
            const double share = m_sounding || !m_position.running() ? 1.0 : 1.0 - silenceTaken;
            earliest = std::max({*earliest, m_lastChangeWanted + share * elapsed,
                                 static_cast<double>(m_lastChangeFrom + 1)});
        }
        if (!earliest || m_position.stalled(now, stallWindow(now))) {
            if (!m_waitCounted) {
                m_waitCounted = true;
                m_health->waited.fetch_add(1, std::memory_order_relaxed);
            }
            return;
        }
        m_pending = false;
        const double wanted = *earliest;
        constexpr std::int64_t piece = PulseBackend::pieceFrames;
        // Only the latest pieces' states are kept.
        const auto kept = static_cast<std::int64_t>(m_feed.keptStates()) - 1;
        std::int64_t first = static_cast<std::int64_t>(std::ceil(*earliest / piece));
        first = std::max({first, m_written / piece - kept, std::int64_t{0}});
        std::int64_t from = first * piece;
        if (from < m_written) {
            m_feed.restore(static_cast<std::size_t>(first));
        } else {
            // Nothing is queued that far ahead: the change goes at the end of the queue.
            from = m_written;
        }
        const std::int64_t seek = from - m_written;
        m_end = std::max(m_end, m_written);
        m_written = from;
        if (writePieces(PulseBackend::urgentFrames, seek, heardAt(from, now))) {
            m_lastChangeFrom = from;
            m_lastChangeWanted = wanted;
            m_lastChangeAt = m_pendingSince;
        }
        const std::int64_t written = monotonicNanoseconds();
        // What rendering and writing a change takes is part of its way to the server; its usual
        // cost (not one preempted turn's) is added to the lead. Tiny here, large on a slowed build.
        m_transit += (written - now - m_transit) / 8;
        const std::int64_t done = written - m_pendingSince;
        m_health->changes.fetch_add(1, std::memory_order_relaxed);
        m_health->changeNanos.fetch_add(static_cast<std::uint64_t>(done),
                                        std::memory_order_relaxed);
        if (static_cast<std::uint64_t>(done) >
            m_health->longestChangeNanos.load(std::memory_order_relaxed)) {
            m_health->longestChangeNanos.store(static_cast<std::uint64_t>(done),
                                               std::memory_order_relaxed);
        }
        if (m_resting) {
            wake(now);
        }
        if (m_written < m_end) {
            m_connection.api()->defer_enable(m_continuation, 1);
        }
    }

    // Renders the next chunk of a queue being written again, one per turn of the loop, so that
    // the urgent pieces leave first.
    void continueRewrite() {
        if (!ready() || m_written >= m_end) {
            m_connection.api()->defer_enable(m_continuation, 0);
            return;
        }
        const std::int64_t left = m_end - m_written;
        const std::int64_t now = monotonicNanoseconds();
        writePieces(std::min<std::int64_t>(left, PulseBackend::chunkFrames), 0,
                    heardAt(m_written, now));
        if (m_written >= m_end) {
            m_connection.api()->defer_enable(m_continuation, 0);
        }
    }

    // The host time at which frame `frame` of the stream is heard, as far as the latest report
    // tells; `now` before one.
    std::uint64_t heardAt(std::int64_t frame, std::int64_t now) const {
        const auto playing = m_position.playing(now);
        const double ahead = playing ? std::max(static_cast<double>(frame) - *playing, 0.0) : 0.0;
        return static_cast<std::uint64_t>(now + nanos(ahead));
    }

    // Renders `count` frames (whole pieces) from frame m_written on, keeping the state before each
    // piece, and writes them `seekFrames` from the server's write position (0 appends; less
    // writes over what is queued). Each piece is rendered for the host time it is to be heard at,
    // the first at `host`: time runs on with the sound however far ahead it is rendered, so the
    // renderer hears a stop only where the sound stopped. True when any of it sounds. The render
    // thread.
    bool writePieces(std::int64_t count, std::int64_t seekFrames, std::uint64_t host) {
        constexpr std::int64_t piece = PulseBackend::pieceFrames;
        count = (count + piece - 1) / piece * piece;
        auto offset = seekFrames * static_cast<std::int64_t>(sizeof(float));
        bool sound = false;
        std::int64_t rendered = 0;
        while (count > 0) {
            void* buffer = nullptr;
            std::size_t size = static_cast<std::size_t>(count) * sizeof(float);
            if (pa_stream_begin_write(m_stream, &buffer, &size) < 0 || !buffer) {
                break;
            }
            const std::int64_t length =
                std::min(static_cast<std::int64_t>(size / sizeof(float)), count) / piece * piece;
            if (length == 0) {
                pa_stream_cancel_write(m_stream);
                break;
            }
            auto* samples = static_cast<float*>(buffer);
            for (std::int64_t done = 0; done < length; done += piece) {
                m_feed.keep(static_cast<std::size_t>(m_written / piece));
                m_feed.render(samples + done, static_cast<int>(piece), m_rate,
                              host +
                                  static_cast<std::uint64_t>(nanos(static_cast<double>(rendered))));
                m_written += piece;
                rendered += piece;
            }
            // Any sound keeps the stream awake; a silent buffer is all zeros.
            const auto heard = [](float x) { return x != 0.0f; };
            sound = sound || std::any_of(samples, samples + length, heard);
            // The end of what is queued is what the core plays now, the key held or not.
            m_sounding = std::any_of(samples + length - piece, samples + length, heard);
            if (pa_stream_write(m_stream, buffer, static_cast<std::size_t>(length) * sizeof(float),
                                nullptr, offset, PA_SEEK_RELATIVE) < 0) {
                break;
            }
            offset = 0;
            count -= length;
        }
        m_end = std::max(m_end, m_written);
        if (sound) {
            m_lastSound = monotonicNanoseconds();
        }
        return sound;
    }

    // Leaves the rest for the short buffer. The rest's last buffer may still play out first: a
    // change is written past it until then.
    void wake(std::int64_t now) {
        m_resting = false;
        m_wideUntil = now + nanos(2.0 * PulseBackend::restSinkFrames);
        m_lastSound = now;
        askAttributes(PulseBackend::sinkFrames);
    }

    void askAttributes(std::uint32_t sink) {
        m_health->targetFrames.store(m_length.frames());
        const pa_buffer_attr wanted = attributes(m_length.frames(), sink);
        if (pa_operation* operation =
                pa_stream_set_buffer_attr(m_stream, &wanted, &PulseGraph::onAttributes, this)) {
            pa_operation_unref(operation);
        }
    }

    void publishLatency(double sink) {
        m_sinkLatencyFrames.store(static_cast<std::uint32_t>(std::lround(sink)));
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
        const std::int64_t now = monotonicNanoseconds();
        const double quiet = static_cast<double>(now - graph->m_lastSound) / 1e9;
        if (graph->ready() && !graph->m_resting && !graph->m_pending) {
            if (quiet >= PulseBackend::restAfter) {
                graph->m_resting = true;
                graph->m_health->rests.fetch_add(1, std::memory_order_relaxed);
                graph->askAttributes(PulseBackend::restSinkFrames);
            } else if (graph->m_length.calm(monotonicSeconds())) {
                graph->askAttributes(PulseBackend::sinkFrames);
            }
        }
        const timeval due = restDue();
        api->time_restart(event, &due);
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

    static void onMoved(pa_stream*, void* data) {
        auto* graph = static_cast<PulseGraph*>(data);
        graph->m_position.forget();
        graph->m_lastChangeAt = 0;
        graph->changed();
    }

    static void onUnderflow(pa_stream*, void* data) {
        auto* graph = static_cast<PulseGraph*>(data);
        graph->m_health->underflows.fetch_add(1, std::memory_order_relaxed);
        graph->m_position.heard(monotonicNanoseconds());
        if (graph->m_closing ||
            !graph->m_length.underflowed(monotonicSeconds(), graph->m_resting)) {
            return;
        }
        graph->askAttributes(graph->m_resting ? PulseBackend::restSinkFrames
                                              : PulseBackend::sinkFrames);
    }

    static void onAttributes(pa_stream*, int success, void* data) {
        auto* graph = static_cast<PulseGraph*>(data);
        if (success && !graph->m_closing && graph->m_latencyChanged) {
            graph->m_latencyChanged();
        }
    }

    // A timing report: where the sink plays. The first that shows a sink buffer is told, since
    // a report taken as the stream started may have come before the sink ran.
    static void onLatencyUpdate(pa_stream* stream, void* data) {
        auto* graph = static_cast<PulseGraph*>(data);
        if (graph->m_closing) {
            return;
        }
        const pa_timing_info* timing = pa_stream_get_timing_info(stream);
        if (!timing || timing->read_index_corrupt) {
            return;
        }
        const std::int64_t now = monotonicNanoseconds();
        // The report's time is the server's wall clock, as is libpulse's; its age is taken on that
        // clock and set against ours. The server measured what plays between our asking and its
        // stamp: taking the asking's time puts what plays at its latest, so that a change is
        // never written where the server may have read.
        timeval wall{};
        pa_gettimeofday(&wall);
        std::int64_t age =
            pa_timeval_cmp(&timing->timestamp, &wall) < 0
                ? static_cast<std::int64_t>(pa_timeval_diff(&wall, &timing->timestamp)) * 1000
                : 0;
        if (timing->synchronized_clocks) {
            age += static_cast<std::int64_t>(timing->transport_usec) * 1000;
        }
        graph->m_position.reported(timing->read_index / static_cast<std::int64_t>(sizeof(float)),
                                   graph->frames(timing->sink_usec), now - age,
                                   timing->playing != 0);
        // Awake, where a send is heard: a send starts ahead by more than a rest's buffer.
        if (!graph->wide(now)) {
            graph->publishLatency(std::max(static_cast<double>(PulseBackend::sinkFrames),
                                           graph->frames(timing->configured_sink_usec)));
        }
        if (!graph->m_latencyTold && graph->m_latencyChanged &&
            (timing->sink_usec > 0 || timing->configured_sink_usec > 0)) {
            graph->m_latencyTold = true;
            graph->m_latencyChanged();
        }
        graph->writePending();
    }

    static void onSuccess(pa_stream*, int, void* data) {
        signalLoop(&static_cast<PulseGraph*>(data)->m_connection);
    }

    // The server asks for data: it is alive, and its sink took a buffer. A change that waited
    // for it is written first; then the queue is filled up to its length, whole pieces, at least
    // what the server asked for.
    static void onWrite(pa_stream*, std::size_t bytes, void* data) {
        auto* graph = static_cast<PulseGraph*>(data);
        const std::int64_t now = monotonicNanoseconds();
        graph->m_position.heard(now);
        graph->writePending();
        const auto wanted = static_cast<std::int64_t>(bytes / sizeof(float));
        if (wanted > 0 && graph->ready()) {
            graph->writePieces(wanted, 0, graph->heardAt(graph->m_written, now));
        }
    }

    Connection m_connection;
    OutputFeed& m_feed;
    AudioBackend::Notice m_changed;
    AudioBackend::Notice m_latencyChanged;
    std::function<void(pid_t)> m_threadStarted;
    std::shared_ptr<OpenedSink> m_opened;
    std::shared_ptr<OutputHealth> m_health;
    pa_defer_event* m_announce = nullptr;
    pa_defer_event* m_continuation = nullptr;
    pa_time_event* m_restTimer = nullptr;
    pa_io_event* m_signal = nullptr;
    StreamPosition m_position{PulseBackend::rate};
    std::int64_t m_written = 0; // the server's write position: frames written since connecting
    std::int64_t m_end = 0;     // the end of what is queued, some of it maybe to be written again
    bool m_pending = false;     // a change waits to be written
    // Where the latest change that sounded was written (and where it was wanted, before its
    // piece's edge), and when it was made.
    std::int64_t m_lastChangeFrom = 0;
    double m_lastChangeWanted = 0;
    std::int64_t m_lastChangeAt = 0;
    bool m_waitCounted = false;
    std::int64_t m_pendingSince = 0;
    std::int64_t m_lastSound = 0; // monotonic ns of the latest buffer that was not silent
    bool m_resting = false;
    std::int64_t m_wideUntil = 0; // the rest's buffer may still play until then
    bool m_sounding = false;      // the end of what is queued sounds
    std::int64_t m_transit = 0;   // ns: a change's usual render and write
    std::atomic<std::uint32_t> m_sinkLatencyFrames{0};
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    StreamLength m_length;
    double m_rate = PulseBackend::rate;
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

void PulseBackend::onRenderThread(std::function<void(pid_t)> started) {
    m_renderThread = std::move(started);
}

std::expected<std::unique_ptr<AudioGraph>, EngineError>
PulseBackend::makeGraph(double sampleRate, OutputFeed& feed, Notice configurationChanged,
                        Notice latencyChanged) {
    auto graph =
        std::make_unique<PulseGraph>(feed, std::move(configurationChanged),
                                     std::move(latencyChanged), m_renderThread, m_opened, m_health);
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
    return {m_health->underflows.load(),
            m_health->targetFrames.load(),
            m_health->rests.load(),
            m_health->changes.load(),
            m_health->waited.load(),
            m_health->changeNanos.load(),
            m_health->longestChangeNanos.load()};
}

} // namespace kestrune
