#pragma once

#include "MorseAudio/ChangeSignal.h"
#include "MorseAudio/OutputFeed.h"
#include "MorseAudio/SoundAssets.h"
#include "MorseAudio/SoundDriving.h"
#include "MorseCore/MorseTimeline.h"
#include "MorseCore/SoundSettings.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kestrune {

// The words through which every other thread changes what the renderer plays. Each is one atomic
// 64-bit word, stored sequentially consistent and loaded with acquire; a writer stores its data
// first and the word that publishes it last. The renderer reads each word once per buffer.
struct SoundShared {
    std::atomic<std::uint64_t> keyDownFlag{0};       // 1 while the live key is down
    std::atomic<std::uint64_t> pressCount{0};        // presses so far (wraps freely)
    std::atomic<std::uint64_t> releaseCount{0};      // releases so far
    std::atomic<std::uint64_t> tickCount{0};         // printer ticks so far
    std::atomic<std::uint64_t> motorFlag{0};         // 1 while the motor runs
    std::atomic<std::uint64_t> pitchBits{0};         // pitch in Hz, the bits of a double
    std::atomic<std::uint64_t> gainBits{0};          // output gain, the bits of a double
    std::atomic<std::uint64_t> probeGainZero{0};     // 1 forces the output gain to 0 at once
    std::atomic<std::uint64_t> lastTickHost{0};      // host time of the latest printer tick
    std::atomic<std::uint64_t> startHostTime{0};     // host time the output was last started
    std::atomic<std::uint64_t> playRequested{0};     // generation of the latest playback request
    std::atomic<std::uint64_t> playTaken{0};         // latest generation the renderer took up
    std::atomic<std::uint64_t> playFinished{0};      // latest generation the renderer finished
    std::atomic<std::uint64_t> playStopped{0};       // playRequested at the latest stop
    std::atomic<std::uint64_t> pressRendered{0};     // the latest press the renderer took up
    std::atomic<std::uint64_t> pressRenderedHost{0}; // host time of the buffer it began in
    std::atomic<std::uint64_t> slotEdgeCount[2] = {0, 0}; // edges written in each slot
    std::atomic<std::uint64_t> slotStartHost[2] = {0, 0}; // host time each slot's playback begins

    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
};

// What only the renderer reads and writes, kept between buffers.
struct RenderState {
    bool started = false;       // the first buffer has been rendered
    std::uint64_t lastHost = 0; // host time of the latest buffer rendered with one
    double phase = 0;           // tone phase in radians, in [0, 2π)
    double ramp = 0;            // tone envelope position, 0...1
    float gain = 0;             // output gain, slewing to its target
    float motorGain = 0;        // motor level, 0...1
    double motorPos = 0;        // read position in the motor loop, in asset samples
    double pressPos = -1;       // read positions in the clicks; -1 while silent
    double releasePos = -1;
    double tickPos = -1;
    std::uint64_t presses = 0; // the counts seen at the previous buffer
    std::uint64_t releases = 0;
    std::uint64_t ticks = 0;
    std::uint64_t playGen = 0; // playback generation taken up
    bool playing = false;
    bool playDown = false; // the playback's key is down
    double playBase = 0;   // playback time, in seconds, of the frame where playFrames was 0
    std::int64_t playFrames = 0;
    double playRate = 0;        // sample rate at which playFrames counts
    std::int64_t playIndex = 0; // next edge to fire
    std::int64_t playCount = 0; // edges of the playback
};

// What a renderer holds: the addresses of the core's words, render state, edge slots and sample
// buffers. Copy it freely; the core must outlive every copy. At most one thread renders a core at
// a time.
struct SoundRefs {
    struct Asset {
        const float* samples = nullptr;
        std::size_t count = 0; // at least 2
    };

    SoundShared* shared = nullptr;
    RenderState* state = nullptr;
    RenderState* history = nullptr; // SoundCore::historySlots kept states
    const double* edges = nullptr;  // two slots of SoundCore::maxPlaybackEdges
    double ticksPerSecond = 0;      // host ticks in one second
    Asset pressClick;
    Asset releaseClick;
    Asset printerTick;
    Asset motorLoop;

    // Fills out[0...frames) with mono samples at `sampleRate`. `hostTime` is the host time of the
    // buffer's first frame (0 when none is known, as in offline renders). Real-time safe: reads
    // each shared word once, allocates nothing, takes no lock, makes no system call. A sample rate
    // that is not a positive finite number renders silence and leaves the state alone.
    // The audio render thread, or an offline renderer's thread for its own core.
    void render(float* out, int frames, double sampleRate, std::uint64_t hostTime) const;

    // Keeps the render state as it is now in `slot` (taken modulo SoundCore::historySlots), and
    // puts a kept one back: an output that queued sound ahead renders a stretch again from where
    // it began, with what other threads changed since. Real-time safe. The render thread.
    void keep(std::size_t slot) const;
    void restore(std::size_t slot) const;
};

// The one source of everything the machine sounds like: the side tone switched by the live key
// or a scheduled timeline, the press and release clicks, printer ticks and the motor loop.
// Passive: it computes only when a renderer asks for a buffer. All memory is taken at
// construction; every other thread talks to the renderer only through SoundShared, and every
// change raises its signal, so that the live output (its OutputFeed face) writes it at once.
//
// Host time is CLOCK_MONOTONIC in nanoseconds (monotonicNanoseconds()); 0 means unknown.
class SoundCore final : public SoundDriving, public OutputFeed {
public:
    static constexpr float toneLevel = 0.5f;
    static constexpr double rampSeconds = 0.005;     // raised-cosine rise and fall of the tone
    static constexpr double gainSlewSeconds = 0.01;  // output gain moves 0 to 1 in this time
    static constexpr double motorSlewSeconds = 0.03; // motor level moves 0 to 1 in this time
    static constexpr float knee = 0.7f;           // the soft limiter leaves smaller sums untouched
    static constexpr float ceiling = 0.891f;      // and never exceeds this (about -1 dBFS)
    static constexpr double gapAfter = 0.5;       // s without a buffer: the output was stopped
    static constexpr double restartLead = 0.25;   // a tick this long before a restart still plays
    static constexpr int maxPlaybackEdges = 8192; // two per mark: 4096 marks in one request
    static constexpr double edgeLead = 1e-9;      // s; an edge due exactly on a frame fires on it
    // Host time counts nanoseconds. Durations convert by multiplying with this exact count:
    // dividing by a tick of 1e-9 s would make 0.5 s one tick short.
    static constexpr double ticksPerSecond = 1e9;
    static constexpr double maxPlaybackDelay = 1.0;   // s; a later start is pulled in to this
    static constexpr std::size_t historySlots = 2048; // render states an output may keep

    // Main thread, or an offline renderer's thread for its own core.
    explicit SoundCore(const SoundAssets& assets = SoundAssets::standard());
    SoundCore(const SoundCore&) = delete;
    SoundCore& operator=(const SoundCore&) = delete;

    // Stores the clamped pitch and the gain (volume squared, 0 when muted). Main thread; offline
    // renderers.
    void apply(const SoundSettings& settings);

    // Any keying thread (main, paddle keyer, key tap). A repeated down or up is ignored. Each
    // edge raises changes(): two atomic operations and, when the output has not yet heard of the
    // previous change, a write to its descriptor; nothing waits.
    void keyDown() override;
    void keyUp() override;

    // Main thread.
    void printerTick() override;
    void setMotor(bool on) override;
    // Main thread. Refuses (false, nothing changed) a timeline of more than maxPlaybackEdges / 2
    // marks, and a request made before the renderer took up the previous one. A mark's edges that
    // are negative or not a number play at the playback's start.
    bool play(const MorseTimeline& timeline, std::uint64_t hostTime) override;
    void stopPlayback() override;
    // A requested playback is neither finished nor stopped. Main thread.
    bool isPlaying() const;

    // Presses of the live key so far, and the latest one a buffer has sounded with the host time
    // of that buffer (0 before any): where a key press leaves the core. Any thread.
    std::uint64_t presses() const;
    std::pair<std::uint64_t, std::uint64_t> lastPressRendered() const;

    // Set by the engine's silent start: the output gain is 0 at once while set. The engine.
    bool probeGainZero() const;
    void setProbeGainZero(bool zero);
    // Records the host time at which the output is being started. The engine's thread.
    void engineStarting(std::uint64_t hostTime);

    // The core's words and render state, for a renderer of its own (offline renders, tests).
    SoundRefs refs() const { return m_refs; }

    // The live output's feed; see OutputFeed and SoundRefs. The render thread; offline renderers.
    void render(float* out, int frames, double sampleRate, std::uint64_t hostTime) override {
        m_refs.render(out, frames, sampleRate, hostTime);
    }
    void keep(std::size_t slot) override { m_refs.keep(slot); }
    void restore(std::size_t slot) override { m_refs.restore(slot); }
    std::size_t keptStates() const override { return historySlots; }
    ChangeSignal& changes() override { return m_changes; }
    // The same with no host time, for offline renders.
    void render(float* out, int frames, double sampleRate) {
        m_refs.render(out, frames, sampleRate, 0);
    }

    // The limiter applied to every output sample: sums within ±knee pass unchanged, larger ones
    // bend along a tanh towards ±ceiling and never pass it. Any thread.
    static float softLimit(float y);

private:
    // Padded with zeros to at least two samples, so that interpolation always has a neighbour.
    static std::vector<float> padded(const std::vector<float>& samples);

    // A change was made: the output hears of it.
    void changed() { m_changes.raise(); }

    std::unique_ptr<SoundShared> m_shared;
    std::unique_ptr<RenderState> m_state;
    std::unique_ptr<RenderState[]> m_history;
    ChangeSignal m_changes;
    std::unique_ptr<double[]> m_edges;
    std::vector<float> m_pressClick;
    std::vector<float> m_releaseClick;
    std::vector<float> m_printerTick;
    std::vector<float> m_motorLoop;
    SoundRefs m_refs;
};

} // namespace kestrune
