/*
 * Lays codes out on a grid of equal units, first by owning character and then reduced to on or
 * off, so both results have the same length and line up.
 */
#include "MorseCore/SignalBars.h"

namespace kestrune::SignalBars {

std::vector<std::optional<int>> owners(const std::vector<MorseCode>& codes) {
    // Sized construction fills the leading edge with empty optionals. A single dit-dah gives 3 + 1
    // + 1 + 3 + 3 = 11 units, of which four are owned.
    std::vector<std::optional<int>> bars(edgeUnits);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i > 0) {
            bars.insert(bars.end(), letterUnits, std::nullopt);
        }
        for (std::size_t s = 0; s < codes[i].size(); ++s) {
            if (s > 0) {
                bars.insert(bars.end(), elementUnits, std::nullopt);
            }
            const int length = codes[i][s] == MorseSymbol::dit ? ditUnits : dahUnits;
            bars.insert(bars.end(), length, static_cast<int>(i));
        }
    }
    bars.insert(bars.end(), edgeUnits, std::nullopt);
    return bars;
}

std::vector<bool> keyed(const std::vector<MorseCode>& codes) {
    const std::vector<std::optional<int>> bars = owners(codes);
    std::vector<bool> result;
    result.reserve(bars.size());
    for (const std::optional<int>& owner : bars) {
        result.push_back(owner.has_value());
    }
    return result;
}

} // namespace kestrune::SignalBars
