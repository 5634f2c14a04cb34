#pragma once

#include "MorseAudio/SoundDriving.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace kestrune {

// The straight key of a session-wide key tap. It sounds each edge at once on the thread that
// keys it, and only then hands the transition, stamped with its generation, to its owner, who
// carries it to the main thread and drops it if the generation has moved on meanwhile.
class TapKeyer {
public:
    struct Transition {
        bool isDown = false;
        double at = 0;               // seconds of uptime: the event's own time
        std::int64_t generation = 0; // current when the edge happened

        friend bool operator==(const Transition&, const Transition&) = default;
    };

    // Main thread.
    explicit TapKeyer(std::shared_ptr<SoundDriving> sound);
    TapKeyer(const TapKeyer&) = delete;
    TapKeyer& operator=(const TapKeyer&) = delete;

    // Where transitions go, called outside the lock on the keying thread. Set once by the owner
    // before keying starts; until then transitions go nowhere. Any thread.
    void setDeliver(std::function<void(const Transition&)> deliver);

    // One edge of the tap key. A repeated down or up does nothing: no sound, no transition.
    // The key tap's thread.
    void key(bool down, double at);

    // Starts a new generation and lifts a key that is down (with its release sound, but no
    // transition); returns the new generation. Main thread.
    std::int64_t reset();

private:
    const std::shared_ptr<SoundDriving> m_sound;
    // Makes the test of the key, its sound and its generation stamp one step, so that a reset
    // cannot fall between a key's sound and its stamp. Held only for a sound call, which
    // returns at once.
    std::mutex m_mutex;
    bool m_down = false;
    std::int64_t m_generation = 0;
    std::function<void(const Transition&)> m_deliver;
};

} // namespace kestrune
