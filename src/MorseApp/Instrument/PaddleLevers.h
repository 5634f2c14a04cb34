#pragma once

#include "MorseApp/Instrument/PaddleKeyer.h"

#include <memory>
#include <utility>

namespace kestrune {

// The paddles of one instrument, for keying from another thread without reaching its
// controller. Holds the keyer weakly: once the keyer is gone the levers do nothing. Any thread.
class PaddleLevers {
public:
    PaddleLevers() = default;
    explicit PaddleLevers(std::weak_ptr<PaddleKeyer> keyer)
        : m_keyer(std::move(keyer)) {}

    void leverDit(bool down, double at) const {
        if (const auto keyer = m_keyer.lock()) {
            keyer->leverDit(down, at);
        }
    }
    void leverDah(bool down, double at) const {
        if (const auto keyer = m_keyer.lock()) {
            keyer->leverDah(down, at);
        }
    }

private:
    std::weak_ptr<PaddleKeyer> m_keyer;
};

} // namespace kestrune
