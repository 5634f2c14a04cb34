/*
 * Stacks its items from top to bottom with a fixed step between them, which is negative when
 * neighbours overlap. Items stay in the order they were added, and both the size queries and the
 * placing pass over empty ones, so a hidden sheet takes neither height nor step. Placing first
 * sums the fixed heights and the steps, then splits the rest among the growing items.
 */
#include "MorseApp/Kit/SheetColumn.h"

#include "MorseApp/Kit/GlassSheet.h"

#include <QWidget>

#include <algorithm>

namespace kestrune {

SheetColumn::SheetColumn(int gap)
    : m_step(overlap(gap)) {
    setContentsMargins(0, 0, 0, 0);
}

SheetColumn::~SheetColumn() {
    // The layout owns its items. takeAt unlinks each one before the delete and returns null once
    // the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

int SheetColumn::overlap(int gap) {
    // With shadow margins of, say, 20 below and 10 above, a gap of 12 gives a step of -18.
    return gap - GlassSheet::shadowMargins.bottom() - GlassSheet::shadowMargins.top();
}

void SheetColumn::addItem(QLayoutItem* item) {
    m_items.append(item);
    invalidate();
}

QLayoutItem* SheetColumn::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* SheetColumn::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

bool SheetColumn::grows(const QLayoutItem& item) {
    const QWidget* widget = item.widget();
    const QSizePolicy::Policy policy =
        widget != nullptr ? widget->sizePolicy().verticalPolicy() : QSizePolicy::Preferred;
    // Ignored needs its own test because it lacks the expand flag. An item without a widget counts
    // as Preferred and keeps its hint.
    return policy == QSizePolicy::Ignored || (policy & QSizePolicy::ExpandFlag) != 0;
}

QSize SheetColumn::total(bool minimum) const {
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        const QSize size = minimum ? item->minimumSize() : item->sizeHint();
        width = std::max(width, size.width());
        // The step comes before every shown item but the first, so three items take two steps.
        height += size.height() + (shown++ > 0 ? m_step : 0);
    }
    const QMargins margins = contentsMargins();
    // Negative steps can outweigh small items, hence the floor at zero before the margins are
    // added.
    return {width + margins.left() + margins.right(),
            std::max(0, height) + margins.top() + margins.bottom()};
}

QSize SheetColumn::sizeHint() const {
    return total(false);
}

QSize SheetColumn::minimumSize() const {
    return total(true);
}

void SheetColumn::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect room = contentsRect();
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty()) {
            shown.append(item);
        }
    }
    if (shown.isEmpty()) {
        return;
    }
    int fixed = m_step * int(shown.size() - 1);
    int growing = 0;
    for (const QLayoutItem* item : shown) {
        if (grows(*item)) {
            ++growing;
        } else {
            fixed += item->sizeHint().height();
        }
    }
    // Zero when the fixed part overfills the room; growing items then fall back to their minimum
    // height. With 100 left and three growing items the shares are 33, 33 and 34.
    const int left = std::max(0, room.height() - fixed);
    int y = room.top();
    int shared = 0;
    for (QLayoutItem* item : shown) {
        int height = item->sizeHint().height();
        if (grows(*item)) {
            // The last growing item takes what rounding left.
            height = ++shared == growing ? left - (left / growing) * (growing - 1) : left / growing;
        }
        // std::clamp needs its upper bound no lower than its lower one, so a maximum below the
        // minimum is raised to it.
        height = std::clamp(height, item->minimumSize().height(),
                            std::max(item->minimumSize().height(), item->maximumSize().height()));
        item->setGeometry(QRect(room.left(), y, room.width(), height));
        y += height + m_step;
    }
}

} // namespace kestrune
