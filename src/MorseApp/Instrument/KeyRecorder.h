#pragma once

#include "MorseApp/Instrument/KeyEvent.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

namespace kestrune {

// Captures the next key the user presses to rebind the straight key or a paddle. A view calls
// onStart, then sets the role; pressing its control again sets none. Main thread only.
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

    std::function<void()> onStart;
    std::function<void(Role, std::uint16_t)> onRecord;

    // Whether the event was taken; nothing is taken while not recording.
    bool handle(const KeyEvent& event);

signals:
    void recordingChanged();

private:
    void record(Role role, std::uint16_t keyCode);

    std::optional<Role> m_recording;
};

} // namespace kestrune
