/*
 * Draws a line of text fitted to its box, asking FittedLine for the placement afresh each time
 * instead of storing it. Painting and the tooltip both go through texts(), so they agree on what
 * is shown. The fit depends on text and box, so a new text and a resize both run refit().
 */
#include "MorseApp/Kit/LineView.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kestrune {

LineView::LineView(const QFont& font, const QColor& colour, double leastScale,
                   FittedLine::Digits digits, QWidget* parent)
    : QWidget(parent)
    , m_font(font)
    , m_colour(colour)
    , m_leastScale(leastScale)
    , m_digits(digits) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void LineView::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    refit();
    update();
}

void LineView::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

// Rounded up, as a box even a fraction too narrow could not hold the line at full size.
QSize LineView::sizeHint() const {
    return {static_cast<int>(std::ceil(FittedLine::width(m_text, m_font, m_digits))),
            static_cast<int>(std::ceil(QFontMetricsF(m_font).height()))};
}

QSize LineView::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

std::vector<DrawnText> LineView::texts() const {
    if (m_text.isEmpty()) {
        return {};
    }
    return {FittedLine::placed(m_text, m_font, QRectF(rect()), int(m_alignment), m_leastScale,
                               m_digits)};
}

// A line that is merely scaled down keeps its whole text and gets no tooltip; a differing text
// counts as cut.
void LineView::refit() {
    const std::vector<DrawnText> shown = texts();
    const bool cut = !shown.empty() && shown.front().text != m_text;
    setToolTip(cut ? m_text : QString());
}

void LineView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refit();
}

void LineView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_colour);
    for (const DrawnText& text : texts()) {
        text.paint(painter);
    }
}

} // namespace kestrune
