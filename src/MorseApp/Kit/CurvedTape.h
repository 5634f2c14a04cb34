#pragma once

#include "MorseApp/Kit/TapeView.h"
#include "MorseCore/GlyphFace.h"

#include <QSizeF>

#include <vector>

namespace kestrune {

// What a curved tape shows.
struct CurvedTapeModel {
    std::vector<GlyphFace> faces{};
    double unit = 0;
    double paperHeight = 0;
    double start = 0; // where the marks begin, as a fraction of the curve's length

    friend bool operator==(const CurvedTapeModel&, const CurvedTapeModel&) = default;
};

// A paper tape swept along a curve that enters low on the left and leaves high on the right,
// the marks riding in the band's upper half and small letters in its lower half, each turned
// with the curve. Takes the frame it is given. Announced as one element, the labels joined
// without separator. Main thread only.
class CurvedTape final : public TapeView<CurvedTape, CurvedTapeModel> {
    Q_OBJECT

public:
    static constexpr QSizePolicy sizing{QSizePolicy::Expanding, QSizePolicy::Expanding};
    static constexpr int samples = 240; // straight pieces the curve is drawn and measured with
    static constexpr double gapUnits = 3;
    static constexpr double markHeightPerUnit = 1.15;
    static constexpr double markHeightRatio = 0.42; // of the paper's height, at most
    static constexpr double markCentre = -0.14;     // of the paper's height, from the curve
    static constexpr double letterCentre = 0.24;    // of the paper's height, from the curve
    static constexpr double letterSizeRatio = 0.27; // of the paper's height
    static constexpr double minimumLetterSize = 7;
    static constexpr double letterOpacity = 0.55;
    static constexpr double cornerRatio = 0.4;     // of the mark height
    static constexpr double shortestPiece = 0.001; // guards the division along a piece
    static constexpr double miterLimit = 10;
    struct Shadow {
        double opacity;
        double blur;
        double offsetY;
    };
    static constexpr Shadow shadow{0.12, 2, 1.5};

    using TapeView::TapeView;

    static void paint(QPainter& painter, QSizeF size, const Model& model);
    static QString accessibleLabel(const Model& model);
};

} // namespace kestrune
