/*
 * Draws a key's label on a white cap and sizes the widget to fit. One set of measures per size
 * feeds the font, the cap's rectangle, the size hint and the painting, so what is measured is what
 * is drawn. The cap follows from the label's width, and the size hint adds the shadow's room
 * around it; a new label therefore needs both a new layout and a repaint.
 */
#include "MorseWidgets/Keycap.h"

#include "MorseWidgets/Painting.h"
#include "MorseWidgets/Theme.h"

#include <QFontMetrics>
#include <QPainter>

#include <array>

namespace kestrune {

namespace {

struct Shadow {
    qreal opacity;
    qreal blur;
    qreal offsetY;
};

// What a cap of a size measures and how it is drawn.
struct Look {
    int fontSize; // semibold
    int minimumLabelWidth;
    int paddingX;
    int paddingY;
    qreal cornerRadius;
    // Left, top, right, bottom. The large cap's first shadow has a blur of 8 and is moved down by
    // 4, which matches its 4 above and 12 below.
    QMargins shadowRoom;
    std::array<Shadow, 2> shadows; // none where the opacity is 0
    qreal borderOpacity;
    qreal borderWidth;
    bool lip;
    QColor ink;
};

Look look(Keycap::Size size) {
    if (size == Keycap::Size::large) {
        return {.fontSize = 14,
                .minimumLabelWidth = 92,
                .paddingX = 14,
                .paddingY = 8,
                .cornerRadius = 8,
                .shadowRoom = {8, 4, 8, 12},
                .shadows = {{{0.08, 8, 4}, {0.14, 0.5, 1}}},
                .borderOpacity = 0.12,
                .borderWidth = 0.5,
                .lip = true,
                .ink = Theme::ink()};
    }
    return {.fontSize = Keycap::fontSize,
            .minimumLabelWidth = 0,
            .paddingX = Keycap::paddingX,
            .paddingY = Keycap::paddingY,
            .cornerRadius = Keycap::cornerRadius,
            .shadowRoom = {Keycap::shadowRoomX, Keycap::shadowRoomY, Keycap::shadowRoomX,
                           Keycap::shadowRoomY},
            .shadows = {{{Keycap::shadowOpacity, Keycap::shadowBlur, Keycap::shadowOffsetY},
                         {0, 0, 0}}},
            .borderOpacity = Keycap::borderOpacity,
            .borderWidth = Keycap::borderWidth,
            .lip = false,
            .ink = Theme::label()};
}

} // namespace

Keycap::Keycap(QString label, QWidget* parent)
    : Keycap(std::move(label), Size::regular, parent) {}

Keycap::Keycap(QString label, Size size, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_size(size) {
    // capRect places the cap from the widget's top left corner, so a widget stretched beyond its
    // hint would show it off centre.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_label);
}

void Keycap::setLabel(const QString& label) {
    if (label == m_label) {
        return;
    }
    m_label = label;
    setAccessibleName(m_label);
    // The hint depends on the label, so layouts must ask again; update() is still needed when the
    // new label leaves the size unchanged.
    updateGeometry();
    update();
}

QFont Keycap::labelFont() const {
    return TypeScale::system(look(m_size).fontSize, QFont::DemiBold);
}

QRect Keycap::capRect() const {
    const Look cap = look(m_size);
    const QFontMetrics metrics(labelFont());
    // The minimum applies to the label before padding. A label 40 wide gives a large cap of 92 +
    // 28 = 120 and a regular one of 40 + 20 = 60.
    const int width =
        std::max(cap.minimumLabelWidth, metrics.horizontalAdvance(m_label)) + 2 * cap.paddingX;
    return {QPoint(cap.shadowRoom.left(), cap.shadowRoom.top()),
            QSize(width, metrics.height() + 2 * cap.paddingY)};
}

QSize Keycap::sizeHint() const {
    return capRect().size().grownBy(look(m_size).shadowRoom);
}

DrawnText Keycap::labelText() const {
    return DrawnText::placed(m_label, labelFont(), QRectF(capRect()), Qt::AlignCenter);
}

void Keycap::paintEvent(QPaintEvent*) {
    // Qualified because the local variable hides the function of the same name.
    const Look look = kestrune::look(m_size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Held as a QRectF, whose bottom() is the true lower edge; QRect's own bottom() lies one pixel
    // higher, which would shift the lip.
    const QRectF cap = capRect();
    const QPainterPath shape = Painting::continuousRect(cap, look.cornerRadius);
    for (const Shadow& shadow : look.shadows) {
        if (shadow.opacity > 0) {
            Painting::paintShadow(painter, shape, QColor::fromRgbF(0, 0, 0, shadow.opacity),
                                  shadow.blur, QPointF(0, shadow.offsetY));
        }
    }
    // Comes after the shadows, so the white covers what they leave beneath the cap.
    painter.fillPath(shape, QColor(Qt::white));
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, look.borderOpacity), look.borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Painting::innerBorder(cap, look.cornerRadius, look.borderWidth));
    // With the cap's bottom at 40 the lip runs from 37 to 39.5, leaving the last half pixel to the
    // border; its radius of 1.25 is half its height, so the ends are round.
    if (look.lip) {
        // Along the bottom edge.
        const QRectF lip(cap.left() + 3, cap.bottom() - 0.5 - 2.5, cap.width() - 6, 2.5);
        painter.fillPath(Painting::continuousRect(lip, 1.25), QColor::fromRgbF(0, 0, 0, 0.05));
    }

    const DrawnText label = labelText();
    painter.setFont(label.font);
    painter.setPen(look.ink);
    // Drawn in the whole cap with the same centring that labelText used for its box, so the box
    // texts() reports matches the drawn label. Change both together.
    painter.drawText(label.room, Qt::AlignCenter | Qt::TextSingleLine, label.text);
}

std::vector<DrawnText> Keycap::texts() const {
    return {labelText()};
}

} // namespace kestrune
