#include "MorseApp/Library/LibraryRowDelegate.h"

#include "MorseApp/Kit/Painting.h"
#include "MorseApp/Kit/Theme.h"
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

QSize LibraryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QFontMetrics name(nameFont());
    const QFontMetrics caption(TypeScale::caption());
    const int height = name.height() + 2 + caption.height() + 4 * padding;
    return {option.rect.width(), std::max(minimumHeight, height)};
}

void LibraryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const auto* row =
        static_cast<const LibraryRow*>(index.data(LibraryListModel::rowRole).value<const void*>());
    if (!row) {
        return;
    }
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

    const QFont font = nameFont();
    const QFontMetricsF nameMetrics(font);
    const QFont captionFont = TypeScale::caption();
    const QFontMetricsF captionMetrics(captionFont);
    const qreal total = nameMetrics.height() + 2 + captionMetrics.height();
    const qreal top = inner.top() + std::max<qreal>(0, (inner.height() - total) / 2);

    painter->setFont(font);
    painter->setPen(primary);
    const QString name = shownName(row->name, inner.width());
    painter->drawText(QRectF(inner.left(), top, inner.width(), nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);

    const qreal captionTop = top + nameMetrics.height() + 2;
    const qreal iconSide = 9.5;
    LibrarySymbols::paint(*painter,
                          QRectF(inner.left(),
                                 captionTop + (captionMetrics.height() - iconSide) / 2, iconSide,
                                 iconSide),
                          symbol(*row), secondary);
    painter->setFont(captionFont);
    painter->setPen(secondary);
    const QRectF dateBox(inner.left() + iconSide + 4, captionTop, inner.width() - iconSide - 4,
                         captionMetrics.height());
    painter->drawText(dateBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      captionMetrics.elidedText(LibraryWords::rowDate(row->created), Qt::ElideRight,
                                                dateBox.width()));
    painter->restore();
}

} // namespace kestrune
