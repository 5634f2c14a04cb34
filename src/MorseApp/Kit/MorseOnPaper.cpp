/*
 * Draws a strip of paper with centred marks and a row of letters below it. One tape layout serves
 * both: PaperStrip draws the marks from it, and the letters take their centres from its spans. The
 * width of that layout is also kept for the size hint, so relayout() has to run when the model
 * changes.
 */
#include "MorseApp/Kit/MorseOnPaper.h"

#include "MorseApp/Kit/PaperStrip.h"
#include "MorseApp/Kit/TapePrint.h"

#include <QPainter>

#include <algorithm>

namespace kestrune {

QString MorseOnPaper::accessibleLabel(const Model& model) {
    return TapePrint::labels(model.faces, u"");
}

void MorseOnPaper::relayout() {
    m_marksWidth = TapePrint::layoutOf(model()).width;
}

int MorseOnPaper::viewHeight() const {
    return TapePrint::wholePoints(model().paperHeight + model().gap + model().letterHeight);
}

QSize MorseOnPaper::sizeHint() const {
    return {TapePrint::wholePoints(m_marksWidth), viewHeight()};
}

QSize MorseOnPaper::minimumSizeHint() const {
    return {0, viewHeight()};
}

void MorseOnPaper::paint(QPainter& painter, QSizeF size, const Model& model) {
    const TapeLayout layout = TapePrint::layoutOf(model);
    // Marks 200 wide in a width of 300 start at 50; in a width of 150 they start at 0 and run past
    // the right edge.
    const double leading = std::max((size.width() - layout.width) / 2, 0.0);

    PaperStrip::Model paper;
    paper.layout = layout;
    paper.unit = model.unit;
    paper.leadingPaper = leading;
    paper.markHeightRatio = markHeightRatio;
    PaperStrip::paint(painter, QSizeF(size.width(), model.paperHeight), paper);

    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(model.letterFont);
    painter.setPen(model.letterColor);
    const double y = model.paperHeight + model.gap + model.letterHeight / 2;
    // Spans are indexed by face, so the layout must hold one for each.
    for (std::size_t i = 0; i < model.faces.size(); ++i) {
        TapePrint::drawCentred(painter, QPointF(leading + layout.spans[i].middle(), y),
                               model.faces[i].label);
    }
    painter.restore();
}

} // namespace kestrune
