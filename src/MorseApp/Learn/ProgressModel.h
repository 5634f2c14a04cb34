#pragma once

#include "MorseCore/GlyphFace.h"

#include <optional>
#include <vector>

namespace kestrune {

// One glyph of the heat map.
struct HeatTile {
    GlyphFace face;
    bool introduced = false;             // the record has statistics for the glyph
    std::optional<double> accuracy;      // of the recent send attempts
    int attempts = 0;                    // kept send attempts
    std::optional<double> listenSeconds; // median answer time
    std::optional<double> sendWPM;       // median keyed speed

    friend bool operator==(const HeatTile&, const HeatTile&) = default;
};

// The heat map: one tile per glyph of the course, in course order.
struct ProgressModel {
    std::vector<HeatTile> tiles;
    std::optional<double> currentWPM;
    int daysPractised = 0;

    friend bool operator==(const ProgressModel&, const ProgressModel&) = default;
};

} // namespace kestrune
