#pragma once

#include "MorseCore/IambicMode.h"
#include "MorseCore/JsonReader.h"

#include <nlohmann/json.hpp>

namespace kestrune {

// How the user keys: two paddles driving an iambic keyer, or one straight key decoded by timing.
struct KeyingMode {
    enum class Kind { paddles, straight };

    Kind kind = Kind::straight;
    IambicMode mode = IambicMode::a; // paddles

    static KeyingMode makePaddles(IambicMode mode) { return {Kind::paddles, mode}; }
    static KeyingMode makeStraight() { return {}; }

    bool isPaddles() const { return kind == Kind::paddles; }

    // {"straight": {}} or {"paddles": {"_0": "a"}}.
    nlohmann::json toJson() const;
    // Exactly one of "straight" and "paddles" (other keys are ignored); the contents of
    // "straight" are ignored, "paddles" needs "_0" as "a" or "b".
    static Decoded<KeyingMode> fromJson(const JsonReader& json);

    // The iambic mode only tells paddles apart.
    friend bool operator==(const KeyingMode& lhs, const KeyingMode& rhs) {
        return lhs.kind == rhs.kind && (lhs.kind == Kind::straight || lhs.mode == rhs.mode);
    }
};

// Who produces the presses the instrument decodes: a person on the straight key (the decoder
// starts from the hand's own unit) or an automatic keyer (it starts from the timing's unit).
enum class InstrumentSender { hand, keyer };

// `keyer` for paddles, `hand` for the straight key.
constexpr InstrumentSender senderOf(const KeyingMode& keying) {
    return keying.kind == KeyingMode::Kind::paddles ? InstrumentSender::keyer
                                                    : InstrumentSender::hand;
}

} // namespace kestrune
