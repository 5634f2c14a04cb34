#pragma once

#include "MorseCore/JsonReader.h"
#include "MorseCore/KeyingMode.h"
#include "MorseCore/MorseTiming.h"

#include <nlohmann/json.hpp>

namespace kestrune {

// What the user chooses for the instrument: its speed and how it is keyed.
struct InstrumentSettings {
    MorseTiming timing;
    KeyingMode keying;

    InstrumentSettings(MorseTiming timing, KeyingMode keying)
        : timing(timing)
        , keying(keying) {}

    // {"keying": ..., "timing": ...}; both are always written.
    nlohmann::json toJson() const;
    // Both keys are required. A timing without a usable speed (zero, negative, not finite) is
    // refused here, so that it never reaches a keyer or an encoder.
    static Decoded<InstrumentSettings> fromJson(const JsonReader& json);

    friend bool operator==(const InstrumentSettings&, const InstrumentSettings&) = default;
};

} // namespace kestrune
