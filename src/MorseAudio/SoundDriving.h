#pragma once

#include "MorseCore/MorseTimeline.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace kestrune {

// What the instrument sounds through. keyDown() and keyUp() may be called from the main thread,
// the paddle keyer's thread and the key tap's thread at the same moment; they return at once and
// never wait for the audio output. A repeated down or up changes nothing; every caller keeps its
// own flag of whether it sounded a down and sends the matching up itself. Everything else is
// called on the main thread only and returns at once. The live key and a scheduled timeline sound
// independently and never block each other.
class SoundDriving {
public:
    virtual ~SoundDriving() = default;

    // The live key went down: start the side tone now, with the press click.
    virtual void keyDown() = 0;
    // The live key went up: stop the side tone now, with the release click.
    virtual void keyUp() = 0;
    // Start or stop the paper motor's running sound.
    virtual void setMotor(bool on) = 0;
    // One printer tick now (a mark starts on the paper).
    virtual void printerTick() = 0;
    // Schedules the marks of `timeline` as tone, its time 0 falling on `hostTime` (nanoseconds of
    // the monotonic clock; 0 means now). Replaces whatever is scheduled. False, changing nothing,
    // when the request cannot be taken now; the caller may retry shortly.
    virtual bool play(const MorseTimeline& timeline, std::uint64_t hostTime) = 0;
    // Ends the scheduled timeline now, cutting a sounding mark.
    virtual void stopPlayback() = 0;
};

// A sound that makes none: every call is accepted and forgotten.
class InertSound final : public SoundDriving {
public:
    void keyDown() override {}
    void keyUp() override {}
    void setMotor(bool) override {}
    void printerTick() override {}
    bool play(const MorseTimeline&, std::uint64_t) override { return true; }
    void stopPlayback() override {}
};

// One call made on a RecordingSound.
struct SoundCall {
    enum class Kind { keyDown, keyUp, setMotor, printerTick, play, stopPlayback };

    Kind kind = Kind::keyDown;
    bool on = false;            // setMotor
    MorseTimeline timeline;     // play
    std::uint64_t hostTime = 0; // play
    bool accepted = false;      // play

    static SoundCall make(Kind kind) {
        SoundCall call;
        call.kind = kind;
        return call;
    }

    friend bool operator==(const SoundCall&, const SoundCall&) = default;
};

// Keeps every call in the order made, for owners and tests that check what was sounded. Any
// thread (the log is guarded, as keys arrive from several threads; not for a real-time thread).
// refuseNextPlays(n) makes the next n play requests answer false, as a busy output does.
class RecordingSound final : public SoundDriving {
public:
    void keyDown() override { record(SoundCall::make(SoundCall::Kind::keyDown)); }
    void keyUp() override { record(SoundCall::make(SoundCall::Kind::keyUp)); }
    void setMotor(bool on) override {
        SoundCall call = SoundCall::make(SoundCall::Kind::setMotor);
        call.on = on;
        record(std::move(call));
    }
    void printerTick() override { record(SoundCall::make(SoundCall::Kind::printerTick)); }
    bool play(const MorseTimeline& timeline, std::uint64_t hostTime) override {
        std::lock_guard lock(m_mutex);
        SoundCall call = SoundCall::make(SoundCall::Kind::play);
        call.timeline = timeline;
        call.hostTime = hostTime;
        call.accepted = m_refusals == 0;
        if (m_refusals > 0) {
            --m_refusals;
        }
        m_calls.push_back(call);
        return call.accepted;
    }
    void stopPlayback() override { record(SoundCall::make(SoundCall::Kind::stopPlayback)); }

    void refuseNextPlays(int count) {
        std::lock_guard lock(m_mutex);
        m_refusals = count;
    }
    std::vector<SoundCall> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

private:
    void record(SoundCall call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }

    mutable std::mutex m_mutex;
    std::vector<SoundCall> m_calls;
    int m_refusals = 0;
};

} // namespace kestrune
