/*
 * Paints keyed signal as a row of bars: the frame's width sets how many bars fit, each bar samples
 * one unit of the signal, and a fixed scatter varies its height. While the bars are drawn, the
 * centres of the keyed ones are summed per face, and the letters are then placed at the averages.
 * The bars must therefore come first.
 */
#include "MorseApp/Kit/SignalResolving.h"

#include "MorseWidgets/Painting.h"
#include "MorseApp/Kit/TapePrint.h"
#include "MorseCore/SignalBars.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrune {

QString SignalResolving::accessibleLabel(const Model& model) {
    return TapePrint::labels(model.faces, u"");
}

bool SignalResolving::paint(QPainter& painter, QSizeF size, const Model& model) {
    const double w = size.width();
    const double h = size.height();
    const double pitch = model.barWidth + model.barGap;
    // Written as a negation so that a NaN pitch fails too.
    if (!(pitch > 0) || !std::isfinite(pitch) || !std::isfinite(w)) {
        return false;
    }
    // The last bar needs no gap after it, so one gap is added to the width: bars of 4 with gaps of
    // 2 in a width of 100 give 102 / 6, so 17 bars. A narrow frame still gets one.
    const double fitting = std::max(std::floor((model.barGap + w) / pitch), 1.0);
    // Tested before the cast, since converting a double beyond int's range is undefined.
    if (!(fitting <= maximumBars)) {
        return false;
    }
    const int count = static_cast<int>(fitting);

    const std::vector<MorseCode> codes = GlyphFace::codes(model.faces);
    const std::vector<bool> keyed = SignalBars::keyed(codes);
    const std::vector<std::optional<int>> owners = SignalBars::owners(codes);
    const std::size_t units = keyed.size();

    // With letters, bars, gap and letters are centred together in the height; without them the
    // bars take all of it.
    const double band = model.showsLetters ? model.barsHeight : h;
    const double top =
        model.showsLetters ? (h - model.barsHeight - model.gap - model.letterSize) / 2 : 0.0;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    std::vector<double> sums(model.faces.size(), 0.0);
    std::vector<int> counts(model.faces.size(), 0);
    for (int k = 0; k < count; ++k) {
        // Spreads the bars evenly over the signal: bar 3 of 12 over 40 units samples unit 10.
        const auto sampled =
            static_cast<std::size_t>(static_cast<double>(k) / count * static_cast<double>(units));
        const std::size_t j = std::min(sampled, units - 1);
        // Depends on k alone, so a repaint gives the same heights. Bar 0 gets 66 / 97, about 0.68:
        // keyed, it stands at about 88 % of the band, silent at about 18 %.
        const double r = static_cast<double>((scatterSeed + scatterStep * k) % scatterModulus) /
                         static_cast<double>(scatterModulus);
        const double height = std::max(
            band * (keyed[j] ? keyedBase + keyedSpread * r : silentBase + silentSpread * r),
            minimumBarHeight);
        const double x = k * pitch;
        const QRectF bar(x, top + (band - height) / 2, model.barWidth, height);
        painter.fillPath(Painting::continuousRect(bar, model.barWidth / 2), model.barColor);
        if (keyed[j] && owners[j]) {
            const auto i = static_cast<std::size_t>(*owners[j]);
            sums[i] += x + model.barWidth / 2;
            ++counts[i];
        }
    }

    if (model.showsLetters && !model.faces.empty()) {
        painter.setFont(TapePrint::font(model.letterSize, QFont::DemiBold));
        painter.setPen(model.letterColor);
        const double y = top + model.barsHeight + model.gap + model.letterSize / 2;
        for (std::size_t i = 0; i < model.faces.size(); ++i) {
            // When bars are fewer than units a face may have no keyed bar sampled; it gets no
            // letter, and the division by zero is avoided.
            if (counts[i] > 0) {
                TapePrint::drawCentred(painter, QPointF(sums[i] / counts[i], y),
                                       model.faces[i].label);
            }
        }
    }
    painter.restore();
    return true;
}

} // namespace kestrune
