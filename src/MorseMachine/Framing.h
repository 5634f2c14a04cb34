#pragma once

#include <optional>
#include <string_view>

namespace kestrune {

// The camera framing of the machine page.
enum class Framing {
    hero, // "hero"
    tape, // "tape"
};

std::string_view rawValue(Framing framing);
// None for any other text.
std::optional<Framing> framingFromRaw(std::string_view raw);

} // namespace kestrune
