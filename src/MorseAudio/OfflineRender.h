#pragma once

#include "MorseCore/MorseTimeline.h"
#include "MorseCore/SessionTape.h"
#include "MorseCore/SoundSettings.h"

#include <cstdint>
#include <functional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrune {

// The machine's sound without an audio device: each call builds its own sound core from the
// standard assets and steps it through its events in slices that end exactly on an event's
// frame, so the result is what the live output would play, sample for sample, with no host time
// and no pacing. Runs on its caller's thread; several calls may run at once beside the live
// sound, sharing only the immutable standard assets.
class OfflineRender {
public:
    // Silence rendered after the last sound, in seconds.
    static constexpr double tail = 0.3;
    // The longest slice rendered between two looks at the events.
    static constexpr int blockFrames = 128;
    // A tick of the replaying model every this many seconds.
    static constexpr double tickInterval = 0.01;

    // What the machine does at a moment of a replay.
    struct Action {
        enum class Kind { motor, keyDown, keyUp, tick };

        Kind kind = Kind::tick;
        bool on = false; // motor

        static Action makeMotor(bool on) { return {Kind::motor, on}; }
        static Action makeKeyDown() { return {Kind::keyDown, false}; }
        static Action makeKeyUp() { return {Kind::keyUp, false}; }
        static Action makeTick() { return {Kind::tick, false}; }

        friend bool operator==(const Action&, const Action&) = default;
    };

    // An action at `time` seconds from the start of the render.
    struct Cue {
        double time = 0;
        Action action;

        friend bool operator==(const Cue&, const Cue&) = default;
    };

    // Receives one chunk; false ends the render.
    using ChunkSink = std::function<bool(std::span<const float>)>;

    OfflineRender() = delete;

    // The tone and clicks of a timeline's marks: ⌈(duration + tail) × rate⌉ samples, each mark
    // pressed at round(start × rate) and released at round(end × rate). A sample rate that is
    // not a positive finite number, or a duration that is not finite, gives an empty result.
    static std::vector<float> render(const MorseTimeline& timeline, const SoundSettings& settings,
                                     double sampleRate);

    // What a fresh 20 wpm straight-key machine does, in time order, when it replays the tape
    // (rebased to start at 0) after `lead` seconds (at least 0): key edges, a printer tick at
    // each mark start, and the motor as its run-on switches it.
    static std::vector<Cue> score(const SessionTape& tape, double lead);

    // The number of frames a replay of the tape after `lead` seconds renders: the lead, the
    // rebased tape, the motor's run-on and the tail. 0 for a rate that is not a positive finite
    // number or a length that is not finite.
    static std::int64_t replayFrames(const SessionTape& tape, double lead, double sampleRate);

    // Renders the whole replay of the tape and hands it to `sink` in consecutive chunks of
    // `chunkFrames` samples (at least 1; the last chunk may be shorter). `sink` returns
    // std::expected<void, E>; its first error ends the render and is returned. A sample rate
    // that is not a positive finite number renders nothing.
    template <typename Sink>
    static auto renderBlocks(const SessionTape& tape, const SoundSettings& settings,
                             double sampleRate, double lead, std::int64_t chunkFrames, Sink&& sink)
        -> std::invoke_result_t<Sink&, std::span<const float>> {
        using Result = std::invoke_result_t<Sink&, std::span<const float>>;
        Result result;
        renderChunks(tape, settings, sampleRate, lead, chunkFrames,
                     [&](std::span<const float> chunk) {
                         result = sink(chunk);
                         return result.has_value();
                     });
        return result;
    }

    // renderBlocks without an error type: false from `sink` stops. Returns whether every chunk
    // was taken.
    static bool renderChunks(const SessionTape& tape, const SoundSettings& settings,
                             double sampleRate, double lead, std::int64_t chunkFrames,
                             const ChunkSink& sink);
};

} // namespace kestrune
