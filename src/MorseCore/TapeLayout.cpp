/*
 * Lays the codes out from left to right in one pass, each slot starting from the end of the one
 * before and holding its own marks.
 */
#include "MorseCore/TapeLayout.h"

namespace kestrune {

TapeLayout::TapeLayout(const std::vector<MorseCode>& codes, double unit, double minSlot,
                       double gapUnits) {
    spans.reserve(codes.size());
    marks.reserve(codes.size());
    for (const MorseCode& code : codes) {
        const double start = spans.empty() ? 0.0 : spans.back().end + unit * gapUnits;
        // The gaps between elements, one unit each: dit dah is 1 + 1 + 3 = 5 units. The empty
        // check keeps size() - 1 from wrapping round.
        double length = code.empty() ? 0.0 : static_cast<double>(code.size() - 1);
        for (const MorseSymbol symbol : code) {
            length += units(symbol);
        }
        const double natural = length * unit;
        const double slotWidth = natural <= minSlot ? minSlot : natural;
        spans.push_back({start, start + slotWidth});

        std::vector<Mark> row;
        row.reserve(code.size());
        double x = start + (slotWidth - natural) / 2;
        for (const MorseSymbol symbol : code) {
            const double markWidth = units(symbol) * unit;
            row.push_back({x, markWidth, symbol});
            x += markWidth + unit;
        }
        marks.push_back(std::move(row));
    }
    width = spans.empty() ? 0.0 : spans.back().end;
}

} // namespace kestrune
