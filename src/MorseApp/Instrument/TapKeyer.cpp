/*
 * Turns the edges of one key into sound and stamped transitions. One mutex covers the key's state,
 * the generation and the target, so an edge after a reset carries the higher number.
 */
#include "MorseApp/Instrument/TapKeyer.h"

#include <optional>
#include <utility>

namespace kestrune {

TapKeyer::TapKeyer(std::shared_ptr<SoundDriving> sound)
    : m_sound(sound ? std::move(sound) : std::make_shared<InertSound>()) {}

void TapKeyer::setDeliver(std::function<void(const Transition&)> deliver) {
    std::lock_guard lock(m_mutex);
    m_deliver = std::move(deliver);
}

void TapKeyer::key(bool down, double at) {
    std::optional<Transition> transition;
    std::function<void(const Transition&)> deliver;
    {
        std::lock_guard lock(m_mutex);
        if (m_down == down) {
            return;
        }
        m_down = down;
        if (down) {
            m_sound->keyDown();
        } else {
            m_sound->keyUp();
        }
        transition = Transition{down, at, m_generation};
        // Copied here and called after the lock ends, so the target may call key or reset without
        // locking the mutex twice.
        deliver = m_deliver;
    }
    if (deliver) {
        deliver(*transition);
    }
}

std::int64_t TapKeyer::reset() {
    std::lock_guard lock(m_mutex);
    ++m_generation;
    if (m_down) {
        m_down = false;
        m_sound->keyUp();
    }
    return m_generation;
}

} // namespace kestrune
