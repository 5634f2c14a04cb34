/*
 * Paints a paper strip from back to front: shadow, white paper, edge lines, ink marks, then any
 * labels. Marks and labels share the layout's character index, which also selects the faint ones,
 * and both are shifted by the same leading paper. The painter's state is restored at the end, so a
 * caller such as MorseOnPaper can go on drawing below the strip.
 */
#include "MorseApp/Kit/PaperStrip.h"

#include "MorseWidgets/Painting.h"
#include "MorseApp/Kit/TapePrint.h"
#include "MorseWidgets/Theme.h"

#include <QPainter>

#include <algorithm>

namespace kestrune {

void PaperStrip::paint(QPainter& painter, QSizeF size, const Model& model) {
    const double w = size.width();
    const double h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QRectF paper(0, 0, w, h);
    QPainterPath paperShape;
    paperShape.addRect(paper);
    // The paper drawn next covers the inner part of the shadow; what shows lies outside the given
    // size, where a clip would remove it.
    Painting::paintShadow(painter, paperShape, TapePrint::black(shadow.opacity), shadow.blur,
                          QPointF(0, shadow.offsetY));
    painter.fillRect(paper, Qt::white);
    painter.fillRect(QRectF(0, 0, w, edgeLine), Theme::hairline());
    painter.fillRect(QRectF(0, h - edgeLine, w, edgeLine), Theme::hairline());

    // The smaller limit wins, but never below the minimum: unit 4, height 40 and ratio 0.42 give
    // min(4.6, 16.8) = 4.6.
    const double m = std::max(std::min(model.unit * markHeightPerUnit, model.markHeightRatio * h),
                              minimumMarkHeight);
    // Marks move up to make room for labels: with those numbers the top is 12.1 instead of 17.7.
    // An empty label list still counts as labels here.
    const double top = model.labels ? labelledMarkCentre * h - m / 2 : (h - m) / 2;
    QColor faint = Theme::ink();
    faint.setAlphaF(static_cast<float>(faintInk));

    const TapeLayout& layout = model.layout;
    for (std::size_t i = 0; i < layout.marks.size(); ++i) {
        const bool isFaint = model.faint.contains(static_cast<int>(i));
        for (const TapeLayout::Mark& mark : layout.marks[i]) {
            const QRectF rect(model.leadingPaper + mark.x, top, mark.width, m);
            painter.fillPath(Painting::continuousRect(rect, cornerRatio * m),
                             isFaint ? faint : Theme::ink());
        }
    }

    if (model.labels) {
        const QStringList& labels = *model.labels;
        painter.setFont(
            TapePrint::font(std::max(labelSizeRatio * h, minimumLabelSize), QFont::Medium));
        // The lists may differ in length; characters without a label stay blank and surplus labels
        // are dropped.
        const std::size_t count =
            std::min(layout.spans.size(), static_cast<std::size_t>(labels.size()));
        for (std::size_t i = 0; i < count; ++i) {
            const bool isFaint = model.faint.contains(static_cast<int>(i));
            painter.setPen(TapePrint::black(isFaint ? faintLabelOpacity : labelOpacity));
            TapePrint::drawCentred(
                painter, QPointF(model.leadingPaper + layout.spans[i].middle(), labelCentre * h),
                labels[static_cast<qsizetype>(i)]);
        }
    }
    painter.restore();
}

} // namespace kestrune
