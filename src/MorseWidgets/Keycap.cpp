#include "MorseWidgets/Keycap.h"

#include "MorseWidgets/Painting.h"
#include "MorseWidgets/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace kestrune {

Keycap::Keycap(QString label, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_label);
}

void Keycap::setLabel(const QString& label) {
    if (label == m_label) {
        return;
    }
    m_label = label;
    setAccessibleName(m_label);
    updateGeometry();
    update();
}

QFont Keycap::labelFont() {
    return TypeScale::system(fontSize, QFont::DemiBold);
}

QSize Keycap::capSize(const QString& label) {
    const QFontMetrics metrics(labelFont());
    return {metrics.horizontalAdvance(label) + 2 * paddingX, metrics.height() + 2 * paddingY};
}

QSize Keycap::sizeHint() const {
    return capSize(m_label) + QSize(2 * shadowRoomX, 2 * shadowRoomY);
}

QRect Keycap::capRect() const {
    return QRect(QPoint(shadowRoomX, shadowRoomY), capSize(m_label));
}

void Keycap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cap = capRect();
    const QPainterPath shape = Painting::continuousRect(cap, cornerRadius);
    Painting::paintShadow(painter, shape, QColor::fromRgbF(0, 0, 0, shadowOpacity), shadowBlur,
                          QPointF(0, shadowOffsetY));
    painter.fillPath(shape, QColor(Qt::white));
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, borderOpacity), borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Painting::innerBorder(cap, cornerRadius, borderWidth));

    painter.setFont(labelFont());
    painter.setPen(Theme::label());
    painter.drawText(cap, Qt::AlignCenter | Qt::TextSingleLine, m_label);
}

std::vector<DrawnText> Keycap::texts() const {
    return {DrawnText::placed(m_label, labelFont(), QRectF(capRect()), Qt::AlignCenter)};
}

} // namespace kestrune
