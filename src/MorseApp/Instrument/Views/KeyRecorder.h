#pragma once

#include "MorseApp/Instrument/Views/KeyEvent.h"

#include <QObject>

#include <cstdint>
#include <optional>

namespace kestrune {

// Captures the next key the user presses to rebind the straight key or a paddle. A view starts a
// role; pressing its control again sets none. Main thread only.
class KeyRecorder final : public QObject {
    Q_OBJECT

public:
    enum class Role { straight, dit, dah };

    static constexpr std::uint16_t returnKey = 36;
    static constexpr std::uint16_t enterKey = 76;
    static constexpr std::uint16_t escapeKey = 53;
    static constexpr std::uint16_t capsLockKey = 57;

    using QObject::QObject;

    const std::optional<Role>& recording() const { return m_recording; }
    void setRecording(std::optional<Role> role);
    // Announces `starting`, then records for `role`.
    void start(Role role);

    // Whether the event was taken; nothing is taken while not recording.
    bool handle(const KeyEvent& event);

signals:
    void recordingChanged();
    // A capture is about to start: the instrument lets go of any held key first.
    void starting();
    // The key pressed for the role, once recording has ended.
    void recorded(kestrune::KeyRecorder::Role role, std::uint16_t keyCode);

private:
    void record(Role role, std::uint16_t keyCode);

    std::optional<Role> m_recording;
};

} // namespace kestrune
