/*
 * Turns its model into a glyph tape with blank paper on both sides of the marks and lets GlyphTape
 * draw it. The view keeps the marks' measured width for its size hint and painting, while the
 * static paint measures them on each call.
 */
#include "MorseApp/Kit/BleedingTape.h"

#include "MorseApp/Kit/TapePrint.h"

#include <QPainter>

#include <algorithm>

namespace kestrune {

QString BleedingTape::accessibleLabel(const Model& model) {
    return TapePrint::labels(model.faces, u" ");
}

void BleedingTape::relayout() {
    m_marksWidth = TapePrint::layoutOf(model()).width;
}

int BleedingTape::tapeHeight() const {
    // Without a letter font the band takes no height, whatever letterHeight says.
    const double band = model().letterFont ? model().letterHeight : 0;
    return TapePrint::wholePoints(band + model().paperHeight);
}

QSize BleedingTape::sizeHint() const {
    return {TapePrint::wholePoints(std::max(model().inset, 0.0) + m_marksWidth), tapeHeight()};
}

QSize BleedingTape::minimumSizeHint() const {
    return {0, tapeHeight()};
}

GlyphTape::Model BleedingTape::tape(const Model& model, double marksWidth, double width) {
    // With width 200, marks 120 and inset 10, anchor 0.5 gives 40 before and 40 after; anchor 0
    // falls back to the inset, 10 and 70. Marks of 250 leave no spare width, so 10 and 0.
    const double leading = std::max(model.inset, model.anchor * std::max(width - marksWidth, 0.0));
    const double trailing = std::max(width - marksWidth - leading, 0.0);
    return GlyphTape::Model{
        .faces = model.faces,
        .unit = model.unit,
        .minSlot = model.minSlot,
        .gapUnits = model.gapUnits,
        .letterFont = model.letterFont,
        .letterHeight = model.letterHeight,
        .printsLabels = model.printsLabels,
        .paperHeight = model.paperHeight,
        .leadingPaper = leading,
        .trailingPaper = trailing,
        .faint = model.faint,
        .letterColors = model.letterColors,
    };
}

void BleedingTape::paintView(QPainter& painter) const {
    GlyphTape::paint(painter, size(), tape(model(), m_marksWidth, width()));
}

void BleedingTape::paint(QPainter& painter, QSizeF size, const Model& model) {
    GlyphTape::paint(painter, size, tape(model, TapePrint::layoutOf(model).width, size.width()));
}

} // namespace kestrune
