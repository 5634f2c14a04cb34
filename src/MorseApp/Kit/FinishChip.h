#pragma once

#include "MorseApp/Kit/TapTarget.h"
#include "MorseMachine/Finish.h"
#include "MorseMachine/FinishSwatchImage.h"

#include <QImage>

#include <cstddef>
#include <iterator>

namespace kestrune {

// One finish offered as a round swatch in a 32-point frame, with the accent ring around it when
// it is the chosen one. Only the circle takes clicks. It is announced as a button named after
// the finish and shows the name as a tooltip. `swatches` is the cache the swatch is drawn from;
// it must outlive the chip. Focused, it draws the focus ring close around the swatch, inside
// where the chosen ring goes. Main thread only.
class FinishChip final : public TapTarget {
    Q_OBJECT

public:
    static constexpr int side = 32;              // points
    static constexpr double ringWidth = 2;       // drawn inside the frame
    static constexpr double swatchDiameter = 22; // points
    static constexpr double swatchInset = 0.5;   // the swatch image's clear edge around its disc
    static constexpr double focusGap = 0.5;      // between the swatch and the focus ring
    static constexpr double rimOpacity = 0.22;   // the swatch's inner border, black

    FinishChip(Finish finish, bool selected, FinishSwatchImage& swatches,
               QWidget* parent = nullptr);

    const Finish& finish() const { return m_finish; }

    QSize sizeHint() const override { return {side, side}; }

protected:
    bool hitsTarget(QPointF point) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Shadow {
        double radius;  // blur, points
        double offsetY; // points
        double opacity;
    };
    static constexpr Shadow shadows[] = {{0.5, 0.5, 0.10}, {3.0, 1.5, 0.10}};

    const QImage& shadowImage(std::size_t index, double pixelRatio);

    Finish m_finish;
    FinishSwatchImage& m_swatches;
    // Blurred discs, redrawn only when the screen's pixel ratio changes.
    QImage m_shadowImages[std::size(shadows)];
};

} // namespace kestrune
