/*
 * Stands between an instrument and the sound core, remembering whether it has a tone or the motor
 * running there. Starts need the gate open, while stops go by that memory alone, so nothing is
 * stopped twice or left running when the gate closes. The core is called with the lock held, which
 * keeps its calls in the order of the state changes.
 */
#include "MorseApp/TypeAnywhere/GatedSound.h"

#include <utility>

namespace kestrune {

GatedSound::GatedSound(std::shared_ptr<SoundDriving> base)
    : m_base(base ? std::move(base) : std::make_shared<InertSound>()) {}

bool GatedSound::enabled() const {
    std::lock_guard lock(m_mutex);
    return m_on;
}

void GatedSound::setEnabled(bool value) {
    std::lock_guard lock(m_mutex);
    m_on = value;
    if (value) {
        return;
    }
    if (m_keyIsDown) {
        m_keyIsDown = false;
        m_base->keyUp();
    }
    if (m_motorIsOn) {
        m_motorIsOn = false;
        m_base->setMotor(false);
    }
}

// A press refused while the gate is shut is not remembered, so opening the gate in the middle of
// it sounds nothing until the next press.
void GatedSound::keyDown() {
    std::lock_guard lock(m_mutex);
    if (m_on && !m_keyIsDown) {
        m_keyIsDown = true;
        m_base->keyDown();
    }
}

void GatedSound::keyUp() {
    std::lock_guard lock(m_mutex);
    if (m_keyIsDown) {
        m_keyIsDown = false;
        m_base->keyUp();
    }
}

void GatedSound::setMotor(bool on) {
    std::lock_guard lock(m_mutex);
    if (on && m_on && !m_motorIsOn) {
        m_motorIsOn = true;
        m_base->setMotor(true);
    } else if (!on && m_motorIsOn) {
        m_motorIsOn = false;
        m_base->setMotor(false);
    }
}

void GatedSound::printerTick() {
    std::lock_guard lock(m_mutex);
    if (m_on) {
        m_base->printerTick();
    }
}

} // namespace kestrune
