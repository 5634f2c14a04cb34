/*
 * Builds one dotted name from path steps followed by extra strings.
 */
#include "MorseCore/DroppedPieces.h"

namespace kestrune {

std::string DroppedPieces::name(std::span<const CodingKey> codingPath,
                                std::span<const std::string> extra) {
    std::string joined;
    bool first = true;
    const auto add = [&](std::string_view piece) {
        // A flag, not a test for empty text, decides on the dot, so an empty first piece keeps its
        // place: "" then "a" gives ".a".
        if (!first) {
            joined += '.';
        }
        first = false;
        joined += piece;
    };
    for (const CodingKey& key : codingPath) {
        if (const auto* position = std::get_if<std::size_t>(&key)) {
            add(std::to_string(*position));
        } else {
            add(std::get<std::string>(key));
        }
    }
    for (const std::string& piece : extra) {
        add(piece);
    }
    return joined;
}

} // namespace kestrune
