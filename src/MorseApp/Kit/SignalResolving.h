#pragma once

#include "MorseApp/Kit/TapeView.h"
#include "MorseCore/GlyphFace.h"

#include <QColor>
#include <QSizeF>

#include <vector>

namespace kestrune {

// What a row of signal bars shows.
struct SignalResolvingModel {
    std::vector<GlyphFace> faces{};
    double barWidth = 0;
    double barGap = 0;
    double barsHeight = 0; // the bars' band when letters show
    double letterSize = 0;
    double gap = 0; // between the bars' band and the letters
    bool showsLetters = false;
    QColor letterColor{};
    QColor barColor{};

    friend bool operator==(const SignalResolvingModel&, const SignalResolvingModel&) = default;
};

// The faces' keyed signal as a row of bars across the frame it is given: tall bars where a
// character keys, low ones in the silences, and optionally each character's letter under the
// middle of its bars. Announced as one element, the labels joined without separator. Main
// thread only.
class SignalResolving final : public TapeView<SignalResolving, SignalResolvingModel> {
    Q_OBJECT

public:
    static constexpr QSizePolicy sizing{QSizePolicy::Expanding, QSizePolicy::Expanding};
    // A keyed bar stands 62 % to 100 % of the band, a silent one 8 % to 22 %.
    static constexpr double keyedBase = 0.62;
    static constexpr double keyedSpread = 0.38;
    static constexpr double silentBase = 0.08;
    static constexpr double silentSpread = 0.14;
    static constexpr double minimumBarHeight = 2;
    // A fixed scatter of bar heights: bar k takes ((seed + step k) mod modulus) / modulus.
    static constexpr long long scatterSeed = 104729;
    static constexpr long long scatterStep = 7919;
    static constexpr long long scatterModulus = 97;
    // More bars than this would not be told apart on any screen, and the count must stay a
    // number the drawing can reach.
    static constexpr double maximumBars = 16384;

    using TapeView::TapeView;

    // Draws nothing, and says so, when the pitch (bar width plus gap) is not a positive finite
    // number, when the width is not finite, or when more than `maximumBars` bars would fit.
    static bool paint(QPainter& painter, QSizeF size, const Model& model);
    static QString accessibleLabel(const Model& model);
};

} // namespace kestrune
