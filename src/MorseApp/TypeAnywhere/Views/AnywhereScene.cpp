/*
 * Paints a still backdrop and lets a child pill widget sit on it. The pill gets its model once, in
 * the constructor, and draws itself; Qt paints children after their parent, so it lands over the
 * bar and plate. Each resize centres it again under the bar.
 */
#include "MorseApp/TypeAnywhere/Views/AnywhereScene.h"

#include "MorseWidgets/Theme.h"
#include "MorseApp/TypeAnywhere/Views/PillView.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrune {

AnywhereScene::AnywhereScene(PillModel model, QWidget* parent)
    : QWidget(parent)
    , m_pill(new PillView(std::move(model), this)) {
    setFixedHeight(sceneHeight);
    setMinimumWidth(320);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(
        QStringLiteral("The pill under the top bar, printing the characters you key"));
    // The pill names itself in its constructor, so the name is cleared afterwards, leaving the
    // scene's own name to speak for both.
    m_pill->setAccessibleName(QString());
}

void AnywhereScene::resizeEvent(QResizeEvent*) {
    // At the minimum width of 320 the 300-wide pill starts at x = 10.
    m_pill->move((width() - m_pill->width()) / 2, barHeight);
}

void AnywhereScene::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 10, 10);
    // The clip keeps the square bar inside the plate's rounded corners.
    painter.setClipPath(plate);
    painter.fillPath(plate, Theme::plate());
    // The top bar with its hairline along the bottom edge.
    painter.fillRect(QRectF(0, 0, width(), barHeight), QColor::fromRgbF(1, 1, 1, 0.7f));
    painter.fillRect(QRectF(0, barHeight - 0.5, width(), 0.5), QColor::fromRgbF(0, 0, 0, 0.06f));
    // The camera housing: square at the top, rounded at the bottom.
    const QRectF housing((width() - housingWidth) / 2.0, 0, housingWidth, barHeight);
    QPainterPath shape;
    shape.moveTo(housing.topLeft());
    shape.lineTo(housing.topRight());
    shape.lineTo(housing.right(), housing.bottom() - housingRadius);
    shape.quadTo(housing.bottomRight(), QPointF(housing.right() - housingRadius, housing.bottom()));
    shape.lineTo(housing.left() + housingRadius, housing.bottom());
    shape.quadTo(housing.bottomLeft(), QPointF(housing.left(), housing.bottom() - housingRadius));
    shape.closeSubpath();
    painter.fillPath(shape, Qt::black);
    painter.setPen(QColor::fromRgbF(0, 0, 0, 0.1f));
    painter.setBrush(Qt::NoBrush);
    // Clipping ends here so that the rim's smoothed corners are not cut; the half-point inset
    // keeps the line inside the widget.
    painter.setClipping(false);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace kestrune
