/*
 * Measures and draws the rows of the Library's list. texts() alone decides where the name and the
 * date stand and how they are cut; paint() draws its result and adds the highlight and the symbol.
 * sizeHint(), texts() and paint() share the same paddings and fonts, so a change to one of these
 * has to be carried through all three.
 */
#include "MorseApp/Library/LibraryRowDelegate.h"

#include "MorseWidgets/Painting.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Library/LibraryListModel.h"
#include "MorseApp/Library/LibraryWords.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace kestrune {

LibrarySymbols::Symbol LibraryRowDelegate::symbol(const LibraryRow& row) {
    if (!row.readable) {
        return LibrarySymbols::Symbol::unreadable;
    }
    return row.kind == LibraryKind::transcript ? LibrarySymbols::Symbol::transcript
                                               : LibrarySymbols::Symbol::message;
}

QFont LibraryRowDelegate::nameFont() {
    return TypeScale::system(13, QFont::DemiBold);
}

QString LibraryRowDelegate::shownName(const QString& name, qreal width) {
    return QFontMetricsF(nameFont()).elidedText(name, Qt::ElideRight, width);
}

// The height is both lines, 2 between them and 4 * padding around them, but at least
// minimumHeight. With lines of 16 and 13 that gives 16 + 2 + 13 + 8 = 39. The width is the one the
// view offers.
QSize LibraryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QFontMetrics name(nameFont());
    const QFontMetrics caption(TypeScale::caption());
    const int height = name.height() + 2 + caption.height() + 4 * padding;
    return {option.rect.width(), std::max(minimumHeight, height)};
}

std::vector<DrawnText> LibraryRowDelegate::texts(const LibraryRow& row, const QRectF& rect) {
    // These insets must match those in paint(), or the text leaves its highlight. A row of 200 by
    // 40 at the origin has bounds from (4, 1), 192 by 38, and an inner box from (12, 5), 176 by
    // 30.
    const QRectF bounds = rect.adjusted(4, 1, -4, -1);
    const QRectF inner =
        bounds.adjusted(horizontalPadding, 2 * padding, -horizontalPadding, -2 * padding);
    const QFont font = nameFont();
    const QFontMetricsF nameMetrics(font);
    const QFont captionFont = TypeScale::caption();
    const QFontMetricsF captionMetrics(captionFont);
    const qreal total = nameMetrics.height() + 2 + captionMetrics.height();
    // Centres the two lines as a block. In an inner box 30 high, lines of 14 and 12 take 28 and
    // start 1 lower. In a box too low for them they start at its top, not above it.
    const qreal top = inner.top() + std::max<qreal>(0, (inner.height() - total) / 2);
    const qreal captionTop = top + nameMetrics.height() + 2;
    const QRectF dateBox(inner.left() + dateIndent, captionTop, inner.width() - dateIndent,
                         captionMetrics.height());
    const QString date = LibraryWords::rowDate(row.created);
    // The name comes first and the date second; paint() picks them by these positions. Each also
    // carries its full text beside the cut one.
    return {DrawnText::placed(shownName(row.name, inner.width()), font,
                              QRectF(inner.left(), top, inner.width(), nameMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, row.name),
            DrawnText::placed(captionMetrics.elidedText(date, Qt::ElideRight, dateBox.width()),
                              captionFont, dateBox, Qt::AlignLeft | Qt::AlignVCenter, date)};
}

void LibraryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The role carries an untyped pointer, so the model must store exactly a LibraryRow pointer
    // under it. A row without one is left blank.
    const auto* row =
        static_cast<const LibraryRow*>(index.data(LibraryListModel::rowRole).value<const void*>());
    if (!row) {
        return;
    }
    // The view uses the same painter for other rows, so the font, pen and render hint are put back
    // at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QRectF bounds = QRectF(option.rect).adjusted(4, 1, -4, -1);
    if (selected) {
        painter->fillPath(Painting::continuousRect(bounds, 6), Theme::accent());
    }
    const QColor primary = selected ? QColor(Qt::white) : Theme::label();
    const QColor secondary = selected ? QColor::fromRgbF(1, 1, 1, 0.8f) : Theme::secondaryLabel();
    const QRectF inner =
        bounds.adjusted(horizontalPadding, 2 * padding, -horizontalPadding, -2 * padding);

    const std::vector<DrawnText> shown = texts(*row, QRectF(option.rect));
    const DrawnText& name = shown[0];
    const DrawnText& date = shown[1];
    painter->setFont(name.font);
    painter->setPen(primary);
    painter->drawText(name.room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name.text);

    // dateIndent is the symbol's side plus a gap of 4, so the side is 13.5 - 4 = 9.5, centred on
    // the date's line.
    const qreal iconSide = dateIndent - 4;
    LibrarySymbols::paint(
        *painter, QRectF(inner.left(), date.room.center().y() - iconSide / 2, iconSide, iconSide),
        symbol(*row), secondary);
    painter->setFont(date.font);
    painter->setPen(secondary);
    painter->drawText(date.room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, date.text);
    painter->restore();
}

} // namespace kestrune
