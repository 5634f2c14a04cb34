#pragma once

#include "MorseWidgets/DrawnText.h"
#include "MorseApp/Library/LibraryModel.h"
#include "MorseApp/Library/LibrarySymbols.h"

#include <QFont>
#include <QStyledItemDelegate>

namespace kestrune {

// Draws one row: the name on one line, cut at the end, over the kind's symbol and the date.
class LibraryRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int minimumHeight = 34;
    static constexpr int padding = 2;
    static constexpr int horizontalPadding = 8;
    // The date's start after the kind's symbol.
    static constexpr qreal dateIndent = 9.5 + 4;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    static QFont nameFont();
    // The name as the row shows it in `width` points: on one line, cut at the end.
    static QString shownName(const QString& name, qreal width);
    // The name and the date as a row in `rect` draws them.
    static std::vector<DrawnText> texts(const LibraryRow& row, const QRectF& rect);
    // The symbol of a row: message, transcript, or unreadable.
    static LibrarySymbols::Symbol symbol(const LibraryRow& row);
};

} // namespace kestrune
