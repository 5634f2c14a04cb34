/*
 * Gives the tape pictures their ink colour, font, centred line, joined labels and whole widget
 * sizes, turning odd sizes into usable integers before Qt sees them.
 */
#include "MorseApp/Kit/TapePrint.h"

#include "MorseWidgets/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kestrune::TapePrint {

namespace {

constexpr double largestFont = 4096; // points; beyond it the font engine gives up anyway

} // namespace

QColor black(double opacity) {
    return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity));
}

QFont font(double size, QFont::Weight weight) {
    // NaN is caught first because std::clamp would pass it through and casting it to int is
    // undefined. A size of 0.4 rounds to 0 and is raised to 1; infinity comes down to 4096.
    const double pixels = std::isnan(size) ? 1.0 : std::clamp(std::round(size), 1.0, largestFont);
    return TypeScale::system(static_cast<int>(pixels), weight);
}

void drawCentred(QPainter& painter, QPointF centre, const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    const QFontMetricsF metrics(painter.font());
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.height();
    painter.drawText(QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height),
                     Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
}

QString labels(const std::vector<GlyphFace>& faces, QStringView separator) {
    QString joined;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        if (i > 0) {
            joined += separator;
        }
        joined += faces[i].label;
    }
    return joined;
}

int wholePoints(double length) {
    // Written as a negated comparison so that NaN, which compares false with everything, also
    // gives 0.
    if (!(length > 0)) {
        return 0;
    }
    // The bound is tested before the cast, so infinity never reaches int; 12.1 becomes 13.
    return length >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : static_cast<int>(std::ceil(length));
}

} // namespace kestrune::TapePrint
