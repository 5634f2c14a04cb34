/*
 * Measures, places and draws single lines of text, and shortens or wraps text that exceeds its
 * room. `placed` measures a line and hands the size to `sized`, which aligns it; the resulting
 * record then serves both `paint` and `cut`. wrappedLines leaves the breaking to QTextLayout and
 * takes over for the last line that shows, which wholeWordsThatFit shortens.
 */
#include "MorseWidgets/DrawnText.h"

#include "MorseWidgets/TabularDigits.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kestrune {

DrawnText DrawnText::of(const QString& text, const QFont& font, const QRectF& box,
                        const QRectF& room) {
    return DrawnText{box, text, font, room, text, {}, 1};
}

DrawnText DrawnText::placed(const QString& text, const QFont& font, const QRectF& room,
                            int alignment, const QString& whole) {
    const QFontMetricsF metrics(font);
    return sized(text, font, QSizeF(metrics.horizontalAdvance(text), metrics.height()), room,
                 alignment, whole);
}

DrawnText DrawnText::sized(const QString& text, const QFont& font, QSizeF size, const QRectF& room,
                           int alignment, const QString& whole) {
    const double width = size.width();
    const double height = size.height();
    double x = room.left();
    if (alignment & Qt::AlignHCenter) {
        x = room.center().x() - width / 2;
    } else if (alignment & Qt::AlignRight) {
        x = room.right() - width;
    }
    double y = room.top();
    if (alignment & Qt::AlignVCenter) {
        y = room.center().y() - height / 2;
    } else if (alignment & Qt::AlignBottom) {
        y = room.bottom() - height;
    }
    // A null `whole` means nothing was left out, so the text stands for itself; an empty string
    // that is not null is kept as given.
    return DrawnText{QRectF(x, y, width, height),   text, font, room,
                     whole.isNull() ? text : whole, {},   1};
}

void DrawnText::paint(QPainter& painter) const {
    painter.save();
    painter.setFont(font);
    // The origin moves to the box's corner before scaling, so the corner stays unscaled while the
    // baseline below it, given at the font's full size, shrinks with the text.
    painter.translate(box.topLeft());
    painter.scale(scale, scale);
    const QPointF baseline(0, QFontMetricsF(font).ascent());
    if (advances.empty()) {
        painter.drawText(baseline, text);
    } else {
        TabularDigits::draw(painter, baseline, text);
    }
    painter.restore();
}

// In a room ending at 100, a box ending at 100.4 still counts as whole and one ending at 100.6 as
// cut.
bool DrawnText::cut() const {
    // Half a pixel either way is rounding, not a cut.
    return text != whole || !room.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box);
}

std::vector<double> DrawnText::drawnAdvances() const {
    return advances.empty() ? characterAdvances(text, font) : advances;
}

std::vector<double> characterAdvances(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    std::vector<double> result;
    result.reserve(static_cast<std::size_t>(text.size()));
    double before = 0;
    for (qsizetype k = 1; k <= text.size(); ++k) {
        // Growing prefixes are measured, not single characters, so kerning falls on the character
        // that completes the pair and the advances add up to the full width. Prefixes of 7 and 13
        // give 7 and 6.
        const double upTo = metrics.horizontalAdvance(text, static_cast<int>(k));
        result.push_back(upTo - before);
        before = upTo;
    }
    return result;
}

// Each candidate is tried with the ellipsis attached, but the result comes back without it, so the
// caller appends it. Runs of spaces collapse to one.
QString wholeWordsThatFit(const QString& text, const std::function<bool(const QString&)>& fits) {
    const QString ellipsis = QStringLiteral("\u2026");
    QString shown;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString next = shown.isEmpty() ? word : shown + u' ' + word;
        if (!fits(next + ellipsis)) {
            break;
        }
        shown = next;
    }
    return shown;
}

QStringList wrappedLines(const QString& text, const QFont& font, QSizeF box) {
    const QFontMetricsF metrics(font);
    // A box 50 high with a line spacing of 16 holds 3 lines; one lower than a single line still
    // gets 1, since zero would never match the counts below.
    const int room =
        std::max(1, static_cast<int>(std::floor(box.height() / metrics.lineSpacing())));
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        const QString rest = text.mid(line.textStart()).trimmed();
        // On the last line everything still to come is measured, not just what the layout put
        // there, so text that ends on this line gets no ellipsis.
        if (lines.size() + 1 == room && metrics.horizontalAdvance(rest) > box.width()) {
            // The last line that shows: its whole words and "…", a word cut only when not even
            // the first one fits.
            const QString shown = wholeWordsThatFit(rest, [&](const QString& line) {
                return metrics.horizontalAdvance(line) <= box.width();
            });
            lines << (shown.isEmpty() ? metrics.elidedText(rest, Qt::ElideRight, box.width())
                                      : shown + QStringLiteral("\u2026"));
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        if (lines.size() == room) {
            break;
        }
    }
    layout.endLayout();
    return lines;
}

} // namespace kestrune
