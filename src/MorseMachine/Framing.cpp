/*
 * Converts a framing to its page text and back; the match is exact and case-sensitive, and unknown
 * text gives nothing.
 */
#include "MorseMachine/Framing.h"

namespace kestrune {

std::string_view rawValue(Framing framing) {
    return framing == Framing::tape ? "tape" : "hero";
}

std::optional<Framing> framingFromRaw(std::string_view raw) {
    if (raw == "hero") {
        return Framing::hero;
    }
    if (raw == "tape") {
        return Framing::tape;
    }
    return std::nullopt;
}

} // namespace kestrune
