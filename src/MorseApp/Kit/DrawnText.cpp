/*
 * Works out where text goes and whether it fits. of() records a box the caller already has, while
 * placed() computes one from the font and the alignment; cut() then judges either record.
 * wrappedLines() works apart from them and breaks a text into the lines a box has height for.
 */
#include "MorseApp/Kit/DrawnText.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kestrune {

DrawnText DrawnText::of(const QString& text, const QFont& font, const QRectF& box,
                        const QRectF& room) {
    return DrawnText{box, text, font, room, text};
}

// Text 40 wide in a room from 0 to 100 starts at 30 when centred and at 60 when aligned right;
// without a matching flag it stays left and top. Text too large is not shrunk: its box sticks out
// of the room, which cut() detects.
DrawnText DrawnText::placed(const QString& text, const QFont& font, const QRectF& room,
                            int alignment, const QString& whole) {
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.height();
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
    // Only a null string means that no whole text was given; an empty one that is not null is
    // kept.
    return DrawnText{QRectF(x, y, width, height), text, font, room, whole.isNull() ? text : whole};
}

bool DrawnText::cut() const {
    // Half a pixel either way is rounding, not a cut.
    return text != whole || !room.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box);
}

QStringList wrappedLines(const QString& text, const QFont& font, QSizeF box) {
    const QFontMetricsF metrics(font);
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
        // Everything from this line's start to the end of the text, not just this line, since the
        // last line must know whether anything would be left over.
        const QString rest = text.mid(line.textStart()).trimmed();
        if (lines.size() + 1 == room && metrics.horizontalAdvance(rest) > box.width()) {
            // The last line that shows: its whole words and "…", a word cut only when not even
            // the first one fits.
            const QString ellipsis = QStringLiteral("\u2026");
            QString shown;
            for (const QString& word : rest.split(u' ', Qt::SkipEmptyParts)) {
                const QString next = shown.isEmpty() ? word : shown + u' ' + word;
                // Measured with the ellipsis included, so adding it afterwards cannot make the
                // line too wide.
                if (metrics.horizontalAdvance(next + ellipsis) > box.width()) {
                    break;
                }
                shown = next;
            }
            lines << (shown.isEmpty() ? metrics.elidedText(rest, Qt::ElideRight, box.width())
                                      : shown + ellipsis);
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
