/*
 * Draws marks on a strip of paper as wide as the view. It turns its own model into a GlyphTape
 * model whose leading and trailing paper take up the width the marks leave free, and GlyphTape
 * does the drawing. The marks' width is measured when the model is set and kept beside it, so the
 * two must change together; the static paint() has no such store and measures afresh.
 */
#include "MorseApp/BleedingTape.h"

#include "MorseApp/TapePrint.h"

#include <QPainter>

#include <algorithm>

namespace kestrune {

BleedingTape::BleedingTape(QWidget* parent)
    : BleedingTape(Model{}, parent) {}

// The width is measured from m_model, not from the moved-from parameter, so m_marksWidth must stay
// declared after m_model.
BleedingTape::BleedingTape(Model model, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_marksWidth(marksWidth(m_model)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(TapePrint::labels(m_model.faces, u" "));
}

double BleedingTape::marksWidth(const Model& model) {
    return TapeLayout(GlyphFace::codes(model.faces), model.unit, model.minSlot, model.gapUnits)
        .width;
}

void BleedingTape::setModel(Model model) {
    if (model == m_model) {
        return;
    }
    // Taken before the model and the width are replaced, because sizeHint() reads both.
    const QSize before = sizeHint();
    m_model = std::move(model);
    m_marksWidth = marksWidth(m_model);
    const QString name = TapePrint::labels(m_model.faces, u" ");
    if (name != accessibleName()) {
        setAccessibleName(name);
    }
    if (sizeHint() != before) {
        updateGeometry();
    }
    update();
}

int BleedingTape::tapeHeight() const {
    const double band = m_model.letterFont ? m_model.letterHeight : 0;
    return TapePrint::wholePoints(band + m_model.paperHeight);
}

QSize BleedingTape::sizeHint() const {
    return {TapePrint::wholePoints(std::max(m_model.inset, 0.0) + m_marksWidth), tapeHeight()};
}

QSize BleedingTape::minimumSizeHint() const {
    return {0, tapeHeight()};
}

GlyphTape::Model BleedingTape::tape(const Model& model, double marksWidth, double width) {
    // Marks 100 wide in a view of 300, with anchor 0.5 and inset 10, get max(10, 100) = 100 before
    // them and 100 after. In a view of 80 the spare width is 0, so they start at 10 and run out on
    // the right.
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

void BleedingTape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    GlyphTape::paint(painter, size(), tape(m_model, m_marksWidth, width()));
}

void BleedingTape::paint(QPainter& painter, QSizeF size, const Model& model) {
    GlyphTape::paint(painter, size, tape(model, marksWidth(model), size.width()));
}

} // namespace kestrune
