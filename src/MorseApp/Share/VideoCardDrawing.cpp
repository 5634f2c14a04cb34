#include "MorseApp/Share/VideoCardDrawing.h"

#include "MorseApp/Share/ShareFonts.h"
#include "MorseApp/Share/SharePainting.h"
#include "MorseApp/Share/ShareWording.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kestrune::VideoCardDrawing {

namespace {

constexpr qreal captionInset = 144;
constexpr qreal defaultCaptionSize = 38;
constexpr int captionLines = 3;

QString withoutTrailingSpace(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) {
        text.chop(1);
    }
    return text;
}

// The mark and the name on one line centred on `centreX`, the mark's middle at `middle`.
void nameLine(QPainter& painter, const QFont& font, const QColor& colour, qreal size, qreal centreX,
              qreal middle, qreal baseline) {
    const QPaintDevice* device = painter.device();
    const QString name = ShareWording::name();
    const qreal nw = SharePainting::width(font, name, device);
    const qreal d = SharePainting::markSize(QFontMetricsF(font, device).capHeight());
    const qreal left = centreX - (4.25 * d + 0.3 * size + nw) / 2;
    SharePainting::mark(painter, colour, left, middle, d);
    SharePainting::text(painter, font, colour, QPointF(left + 4.25 * d + 0.3 * size, baseline),
                        name);
}

} // namespace

QColor ground() {
    return QColor::fromRgb(245, 245, 247);
}
QColor ink() {
    return QColor::fromRgb(22, 23, 26);
}
QColor secondary() {
    return QColor::fromRgb(110, 110, 115);
}

void drawFilling(QPainter& painter, const QImage& image, const QRectF& rect) {
    if (image.isNull() || rect.isEmpty()) {
        return;
    }
    const qreal scale = std::max(rect.width() / image.width(), rect.height() / image.height());
    const QSizeF size(image.width() * scale, image.height() * scale);
    const QRectF target(rect.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.save();
    painter.setClipRect(rect);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

Lines lines(const QString& text, qreal size, qreal width, const QPaintDevice* device) {
    if (!device) {
        device = ShareFonts::canvasDevice();
    }
    const QFont font = ShareFonts::font(size, QFont::DemiBold, device);
    QTextLayout layout(text, font, const_cast<QPaintDevice*>(device));
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    Lines result;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1.0));
        result.lines.push_back(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    const QFontMetricsF metrics(font, device);
    result.lineHeight =
        std::ceil(metrics.ascent() + metrics.descent() + metrics.leading()) + 0.06 * size;
    return result;
}

void drawCaption(QPainter& painter, const QString& text, const VideoLayout& layout) {
    const QPaintDevice* device = painter.device();
    const qreal width = layout.caption.width() - captionInset;
    qreal size = defaultCaptionSize;
    Lines chosen;
    if (layout.captionSizes.empty()) {
        chosen = lines(text, size, width, device);
    } else {
        size = layout.captionSizes.back();
        chosen = lines(text, size, width, device);
        for (qreal candidate : layout.captionSizes) {
            Lines tried = lines(text, candidate, width, device);
            const auto count = static_cast<qreal>(tried.lines.size());
            if (tried.lines.size() <= captionLines &&
                tried.lineHeight * count <= layout.caption.height()) {
                chosen = std::move(tried);
                size = candidate;
                break;
            }
        }
    }
    // The end of the text is what shows.
    while (chosen.lines.size() > captionLines) {
        chosen.lines.removeFirst();
    }
    const auto n = static_cast<qreal>(chosen.lines.size());
    if (chosen.lines.isEmpty()) {
        return;
    }
    const QFont font = ShareFonts::font(size, QFont::DemiBold, device);
    const QFontMetricsF metrics(font, device);
    const qreal a = metrics.ascent();
    const qreal d = -metrics.descent();
    qreal baseline = a + (layout.caption.center().y() - chosen.lineHeight * n / 2) +
                     (chosen.lineHeight - (a - d)) / 2;
    for (const QString& line : chosen.lines) {
        const QString shown = withoutTrailingSpace(line);
        const qreal w = SharePainting::width(font, shown, device);
        SharePainting::text(painter, font, ink(),
                            QPointF(layout.caption.center().x() - w / 2, baseline), shown);
        baseline += chosen.lineHeight;
    }
}

void drawWordmark(QPainter& painter, const VideoLayout& layout) {
    const qreal size = layout.wordmarkSize;
    const QFont font = ShareFonts::font(size, QFont::DemiBold, painter.device());
    const qreal c = QFontMetricsF(font, painter.device()).capHeight();
    const QPointF centre = layout.wordmark.center();
    nameLine(painter, font, secondary(), size, centre.x(), centre.y(), centre.y() + c / 2);
}

void drawLockup(QPainter& painter, const VideoLayout& layout) {
    const QPaintDevice* device = painter.device();
    const qreal size = layout.lockupSize;
    const QFont nameFont = ShareFonts::font(size, QFont::DemiBold, device);
    const QFont quietFont = ShareFonts::font(std::round(0.42 * size), QFont::Medium, device);
    const qreal c1 = QFontMetricsF(nameFont, device).capHeight();
    const qreal c2 = QFontMetricsF(quietFont, device).capHeight();
    const qreal block = 0.5 * size + c1 + c2;
    const qreal top = layout.caption.center().y() - block / 2;
    const qreal midX = layout.caption.center().x();
    nameLine(painter, nameFont, ink(), size, midX, top + c1 / 2, top + c1);
    const QString quietLine =
        ShareWording::platform() + QStringLiteral("  ") + ShareWording::webAddress();
    const qreal qw = SharePainting::width(quietFont, quietLine, device);
    SharePainting::text(painter, quietFont, secondary(), QPointF(midX - qw / 2, top + block),
                        quietLine);
}

} // namespace kestrune::VideoCardDrawing
