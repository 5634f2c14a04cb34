#pragma once

#include "MorseCore/MorseGlyph.h"

#include <QString>

#include <vector>

namespace kestrune {

// One character as the tape pictures print it: the text shown for it ("A", "SK") and its code.
struct GlyphFace {
    QString label;
    MorseCode code;

    friend bool operator==(const GlyphFace&, const GlyphFace&) = default;

    // The faces' codes, in order.
    static std::vector<MorseCode> codes(const std::vector<GlyphFace>& faces) {
        std::vector<MorseCode> result;
        result.reserve(faces.size());
        for (const GlyphFace& face : faces) {
            result.push_back(face.code);
        }
        return result;
    }
};

} // namespace kestrune
