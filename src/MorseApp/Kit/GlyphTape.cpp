/*
 * Draws a tape as two bands: optional letters on top, the paper strip with its marks below. The
 * widget and the public paint() share one drawing routine; the widget hands it the layout kept by
 * relayout(), while the public call computes one for its model. Letters and strip use the same
 * layout and leading paper, which keeps each letter over its character.
 */
#include "MorseApp/Kit/GlyphTape.h"

#include "MorseApp/Kit/PaperStrip.h"
#include "MorseApp/Kit/TapePrint.h"
#include "MorseWidgets/Theme.h"

#include <QPainter>

#include <algorithm>

namespace kestrune {

QString GlyphTape::accessibleLabel(const Model& model) {
    return TapePrint::labels(model.faces, u" ");
}

void GlyphTape::relayout() {
    // sizeHint() and paintView() use this layout together with the current model, so the two must
    // be kept in step.
    m_layout = TapePrint::layoutOf(model());
}

QSizeF GlyphTape::frame(const Model& model, const TapeLayout& layout) {
    // Without a letter font the band's height is ignored. Paper of 10 before and after a layout of
    // 100, with a band of 20 over paper of 40, gives 120 by 60, or 120 by 40 without letters.
    const double band = model.letterFont ? model.letterHeight : 0;
    return {model.leadingPaper + layout.width + model.trailingPaper, band + model.paperHeight};
}

QSize GlyphTape::sizeHint() const {
    const QSizeF own = frame(model(), m_layout);
    return {TapePrint::wholePoints(own.width()), TapePrint::wholePoints(own.height())};
}

void GlyphTape::paintView(QPainter& painter) const {
    paint(painter, size(), model(), m_layout);
}

void GlyphTape::paint(QPainter& painter, QSizeF size, const Model& model) {
    paint(painter, size, model, TapePrint::layoutOf(model));
}

void GlyphTape::paint(QPainter& painter, QSizeF size, const Model& model,
                      const TapeLayout& layout) {
    const QSizeF own = frame(model, layout);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Written so that a frame that is not a number stays in the corner.
    const auto centring = [](double room) { return room > 0 ? room / 2 : 0.0; };
    // A frame 120 wide in a size of 200 moves right by 40; in a size of 100 it starts at 0 and
    // runs over on the right.
    painter.translate(centring(size.width() - own.width()), centring(size.height() - own.height()));
    const double band = model.letterFont ? model.letterHeight : 0;

    if (model.letterFont) {
        painter.setFont(*model.letterFont);
        // Bounds both lookups should faces and spans differ in number.
        const std::size_t count = std::min(model.faces.size(), layout.spans.size());
        for (std::size_t i = 0; i < count; ++i) {
            const auto color = model.letterColors.find(static_cast<int>(i));
            painter.setPen(color == model.letterColors.end() ? Theme::ink() : color->second);
            TapePrint::drawCentred(
                painter,
                QPointF(model.leadingPaper + layout.spans[i].middle(), model.letterHeight / 2),
                model.faces[i].label);
        }
    }

    PaperStrip::Model paper;
    paper.layout = layout;
    paper.unit = model.unit;
    if (model.printsLabels) {
        QStringList labels;
        for (const GlyphFace& face : model.faces) {
            labels << face.label;
        }
        paper.labels = std::move(labels);
    }
    paper.faint = model.faint;
    paper.leadingPaper = model.leadingPaper;
    paper.markHeightRatio = markHeightRatio;
    painter.translate(0, band);
    // The strip is given the leading paper as a field, but the trailing paper only as part of this
    // width.
    PaperStrip::paint(painter, QSizeF(own.width(), model.paperHeight), paper);
    painter.restore();
}

} // namespace kestrune
