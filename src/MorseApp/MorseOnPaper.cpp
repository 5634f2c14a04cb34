/*
 * Draws a row of Morse marks centred on paper with a letter under each group. The size hints and
 * the painting both take their measurements from layoutOf, so the width asked for matches the
 * marks drawn. The widget keeps that width beside the model and works it out again whenever the
 * model is replaced.
 */
#include "MorseApp/MorseOnPaper.h"

#include "MorseApp/PaperStrip.h"
#include "MorseApp/TapePrint.h"

#include <QPainter>

#include <algorithm>

namespace kestrune {

namespace {

TapeLayout layoutOf(const MorseOnPaper::Model& model) {
    return TapeLayout(GlyphFace::codes(model.faces), model.unit, model.minSlot, model.gapUnits);
}

} // namespace

MorseOnPaper::MorseOnPaper(QWidget* parent)
    : MorseOnPaper(Model{}, parent) {}

// m_marksWidth is computed from m_model, so the model must stay declared before it in the class.
MorseOnPaper::MorseOnPaper(Model model, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_marksWidth(layoutOf(m_model).width) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(TapePrint::labels(m_model.faces, u""));
}

void MorseOnPaper::setModel(Model model) {
    if (model == m_model) {
        return;
    }
    // Taken before the model and the width are replaced, because sizeHint() reads both.
    const QSize before = sizeHint();
    m_model = std::move(model);
    m_marksWidth = layoutOf(m_model).width;
    const QString name = TapePrint::labels(m_model.faces, u"");
    if (name != accessibleName()) {
        setAccessibleName(name);
    }
    if (sizeHint() != before) {
        updateGeometry();
    }
    update();
}

int MorseOnPaper::viewHeight() const {
    return TapePrint::wholePoints(m_model.paperHeight + m_model.gap + m_model.letterHeight);
}

QSize MorseOnPaper::sizeHint() const {
    return {TapePrint::wholePoints(m_marksWidth), viewHeight()};
}

QSize MorseOnPaper::minimumSizeHint() const {
    return {0, viewHeight()};
}

void MorseOnPaper::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, size(), m_model);
}

void MorseOnPaper::paint(QPainter& painter, QSizeF size, const Model& model) {
    const TapeLayout layout = layoutOf(model);
    // Half the spare width: 300 across with marks of 200 leaves 50 on each side. When the marks
    // are wider than the room this is 0, so they start at the left edge.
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
    // Relies on the layout having one span per face, in the same order.
    for (std::size_t i = 0; i < model.faces.size(); ++i) {
        TapePrint::drawCentred(painter, QPointF(leading + layout.spans[i].middle(), y),
                               model.faces[i].label);
    }
    painter.restore();
}

} // namespace kestrune
