/*
 * Captures one key code for a role and then disarms itself. While a role is set, handle() consumes
 * unsuitable presses until one qualifies and reaches record(); with none set it passes every event
 * on. Recording state changes go through setRecording(), which signals only real changes.
 */
#include "MorseApp/Instrument/Views/KeyRecorder.h"

#include "MorseCore/KeyRouter.h"

namespace kestrune {

void KeyRecorder::setRecording(std::optional<Role> role) {
    if (m_recording == role) {
        return;
    }
    m_recording = role;
    Q_EMIT recordingChanged();
}

void KeyRecorder::start(Role role) {
    Q_EMIT starting();
    setRecording(role);
}

bool KeyRecorder::handle(const KeyEvent& event) {
    if (!m_recording) {
        return false;
    }
    const Role role = *m_recording;
    switch (event.kind) {
    case KeyEvent::Kind::keyDown:
        // Menu shortcuts and default buttons still get their keys.
        if ((event.flags & KeyEvent::commandFlag) != 0 || event.keyCode == returnKey ||
            event.keyCode == enterKey) {
            setRecording(std::nullopt);
            return false;
        }
        if (event.keyCode == escapeKey) {
            setRecording(std::nullopt);
            return true;
        }
        // A repeat or Caps Lock is swallowed but leaves the role armed, so the next fresh press
        // still counts.
        if (event.isRepeat || event.keyCode == capsLockKey) {
            return true;
        }
        record(role, event.keyCode);
        return true;
    case KeyEvent::Kind::flagsChanged: {
        const std::optional<bool> down = KeyRouter::modifierDown(event.keyCode, event.flags);
        if (!down || !*down) {
            return false;
        }
        // Caps Lock latches, so it cannot key.
        if (event.keyCode == capsLockKey) {
            return true;
        }
        record(role, event.keyCode);
        return true;
    }
    case KeyEvent::Kind::keyUp:
        return false;
    }
    return false;
}

void KeyRecorder::record(Role role, std::uint16_t keyCode) {
    // Recording ends before the signal, so a directly connected slot sees no role set and can
    // start another capture without it being cleared afterwards.
    setRecording(std::nullopt);
    Q_EMIT recorded(role, keyCode);
}

} // namespace kestrune
