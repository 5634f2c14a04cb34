#pragma once

#include "MorseAudio/SoundDriving.h"

#include <memory>
#include <mutex>

namespace kestrune {

// The sound of Type Anywhere's instrument: passes key, motor and printer sounds on only while it
// is enabled (the sound setting is on and another application is in front), and when disabled
// silences what it had started. A tone it started always stops. Any thread: the key tap's thread
// keys through it while the main thread switches it; every call holds its lock.
class GatedSound final : public SoundDriving {
public:
    explicit GatedSound(std::shared_ptr<SoundDriving> base);

    bool enabled() const;
    void setEnabled(bool value);

    void keyDown() override;
    void keyUp() override;
    void setMotor(bool on) override;
    void printerTick() override;
    // Type Anywhere never plays timelines.
    bool play(const MorseTimeline&, std::uint64_t) override { return false; }
    void stopPlayback() override {}

private:
    std::shared_ptr<SoundDriving> m_base;
    mutable std::mutex m_mutex;
    bool m_on = false;
    bool m_keyIsDown = false;
    bool m_motorIsOn = false;
};

} // namespace kestrune
