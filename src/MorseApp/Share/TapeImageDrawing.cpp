/*
 * Lays out and paints the plain strip look and supplies the colours the other looks share. `size`
 * gives the canvas and `draw` fills it; both build on rows 1.7 cm high, the same margin and the
 * same gap, so a change in one needs the same change in the other, or the footer leaves its place.
 * Nothing is kept between calls.
 */
#include "MorseApp/Share/TapeImageDrawing.h"

#include "MorseApp/Share/ShareFonts.h"
#include "MorseApp/Share/SharePainting.h"
#include "MorseApp/Share/ShareWording.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestrune::TapeImageDrawing {

QColor ground() {
    return QColor::fromRgb(245, 245, 247);
}
QColor paper() {
    return QColor::fromRgb(251, 251, 252);
}
QColor ink() {
    return QColor::fromRgb(22, 23, 26);
}
QColor letters() {
    return QColor::fromRgb(95, 98, 104);
}
QColor footerInk() {
    return QColor::fromRgb(110, 110, 115);
}

QSizeF size(const std::vector<TapeRow>& rows, qreal pointsPerCm) {
    const qreal h = 1.7 * pointsPerCm;
    const auto n = static_cast<qreal>(rows.size());
    qreal longest = 0;
    for (const TapeRow& row : rows) {
        longest = std::max(longest, row.lengthCm);
    }
    const qreal inner = rows.empty() ? 96 : longest * pointsPerCm + 96;
    // Two margins, the rows with gaps between them, and 44 for the footer. Two rows of at most 20
    // cm at 40 points per cm need 896 by 304 points; narrower strips are widened to 640.
    return {std::max(std::ceil(inner), 640.0), h * n + 96 + std::max(n - 1, 0.0) * rowGap + 44};
}

void draw(QPainter& painter, const std::vector<TapeRow>& rows, const QString& footer,
          qreal pointsPerCm, QSizeF size) {
    const qreal p = pointsPerCm;
    const qreal h = 1.7 * p;
    // Heights inside a row are given for a row 192 units tall and scaled by this; at 40 points per
    // cm a row is 68 points and `k` about 0.354.
    const qreal k = h / 192;
    const QPaintDevice* device = painter.device();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(QPointF(0, 0), size), ground());

    const QFont letterFont = ShareFonts::font(70 * k, QFont::DemiBold, device);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TapeRow& row = rows[i];
        const qreal top = margin + static_cast<qreal>(i) * (h + rowGap);
        const QRectF rect(margin, top, row.lengthCm * p, h);
        SharePainting::shadowedRect(painter, rect, paper(),
                                    {{QColor::fromRgbF(0, 0, 0, 0.1f), 1.5, QPointF(0, 1)}});
        const QColor band = QColor::fromRgbF(0, 0, 0, 0.05f);
        painter.fillRect(QRectF(rect.left(), top, rect.width(), 4 * k), band);
        painter.fillRect(QRectF(rect.left(), rect.bottom() - 4 * k, rect.width(), 4 * k), band);

        QPainterPath marks;
        // Overlapping capsules stay solid; the default odd-even rule would leave holes where two
        // of them meet.
        marks.setFillRule(Qt::WindingFill);
        for (const SessionTape::PaperSpan& mark : row.marks) {
            SharePainting::addCapsule(marks, margin + mark.start * p, margin + mark.end * p,
                                      top + 30 * k, 44 * k);
        }
        painter.fillPath(marks, ink());

        for (const TapeGlyph& glyph : row.glyphs) {
            const qreal w = SharePainting::width(letterFont, glyph.text, device);
            SharePainting::text(painter, letterFont, letters(),
                                QPointF(margin + glyph.at * p - w / 2, top + 160 * k), glyph.text);
        }
    }

    const QFont footerFont = ShareFonts::font(13, QFont::DemiBold, device);
    const QString line = footer + QStringLiteral("  ") + ShareWording::webAddress();
    const qreal tw = SharePainting::width(footerFont, line, device);
    const qreal cap = QFontMetricsF(footerFont, device).capHeight();
    const qreal x = size.width() - margin - tw;
    // Centres the capitals in the footer's 44 points, 22 above the bottom margin.
    const qreal baseline = size.height() - margin - 22 + cap / 2;
    SharePainting::text(painter, footerFont, footerInk(), QPointF(x, baseline), line);
    const qreal d = SharePainting::markSize(cap);
    SharePainting::mark(painter, footerInk(), x - 7 - 4.25 * d, baseline - cap / 2, d);
    painter.restore();
}

} // namespace kestrune::TapeImageDrawing
