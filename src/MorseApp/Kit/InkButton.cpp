/*
 * Paints a push button from its own shape, colours and label, leaving clicks and state to
 * QPushButton. Size hint, label area and eliding rest on the same padding and font metrics, so at
 * its hinted size the button shows its whole title. The keyboard path asks ReturnKey first and
 * falls back to the base class.
 */
#include "MorseApp/Kit/InkButton.h"

#include "MorseWidgets/FocusRing.h"
#include "MorseWidgets/Painting.h"
#include "MorseApp/Kit/ReturnKey.h"
#include "MorseWidgets/Theme.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace kestrune {

InkButton::InkButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    setFont(TypeScale::body());
    // Tab reaches it; a click leaves the focus where it was, so Space keys the instrument after.
    setFocusPolicy(Qt::TabFocus);
}

QSize InkButton::sizeHint() const {
    // Rounded up, because a label of 50.2 in a button of 50 + 28 = 78 would have only 50 points
    // and be elided; 51 + 28 = 79 leaves room. An empty label gives a square of 28.
    const int label = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    return {std::max(label + 2 * horizontalPadding, height), height};
}

void InkButton::keyPressEvent(QKeyEvent* event) {
    if (!ReturnKey::clicks(*this, *event)) {
        QPushButton::keyPressEvent(event);
    }
}

void InkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    const QPainterPath shape = Painting::continuousRect(frame, cornerRadius);

    QColor fill = Theme::ink();
    QColor label = Qt::white;
    // Disabled is tested first, so a disabled button never shows the pressed fill.
    if (!isEnabled()) {
        fill = Theme::hairline();
        label = Theme::tertiaryLabel();
    } else if (isDown()) {
        // Pressing lowers the fill's alpha, so whatever lies behind the button shows through a
        // little.
        fill.setAlphaF(static_cast<float>(pressedOpacity));
    }
    painter.fillPath(shape, fill);

    if (hasFocus() && isEnabled()) {
        // Drawn after the fill, which would otherwise cover it, and before the label.
        FocusRing::paintOnDark(painter, frame, cornerRadius);
    }

    painter.setPen(label);
    painter.setFont(font());
    for (const DrawnText& title : texts()) {
        painter.drawText(title.room, Qt::AlignCenter | Qt::TextSingleLine, title.text);
    }
}

std::vector<DrawnText> InkButton::texts() const {
    const QRectF textArea = QRectF(rect()).adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    // Measured unrounded, as eliding measures.
    const QString shown =
        QFontMetricsF(font()).horizontalAdvance(text()) > textArea.width()
            ? fontMetrics().elidedText(text(), Qt::ElideRight, static_cast<int>(textArea.width()))
            : text();
    return {DrawnText::placed(shown, font(), textArea, Qt::AlignCenter, text())};
}

} // namespace kestrune
