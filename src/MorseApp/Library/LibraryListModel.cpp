/*
 * Holds a copy of the rows and serves them to a view by role. setRows() compares the new list with
 * the held one and picks the smallest signal that covers the difference: none, a change per row,
 * or a reset. A view loses its selection on a reset, so the owner has to set it again afterwards.
 */
#include "MorseApp/Library/LibraryListModel.h"

#include "MorseApp/Library/LibraryWords.h"

#include <algorithm>

namespace kestrune {

void LibraryListModel::setRows(const std::vector<LibraryRow>& rows) {
    if (rows == m_rows) {
        return;
    }
    // Ids must match in order too, so two swapped rows count as a new list. The sizes are compared
    // first because std::equal reads as many held rows as there are new ones.
    const bool sameIds =
        rows.size() == m_rows.size() &&
        std::equal(rows.begin(), rows.end(), m_rows.begin(),
                   [](const LibraryRow& a, const LibraryRow& b) { return a.id == b.id; });
    if (!sameIds) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    // The rows keep their places, so only those that differ are announced, and the view keeps its
    // selection and scroll position.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k] != m_rows[k]) {
            m_rows[k] = rows[k];
            const QModelIndex changed = index(static_cast<int>(k));
            emit dataChanged(changed, changed);
        }
    }
}

QModelIndex LibraryListModel::indexOf(QUuid id) const {
    for (std::size_t k = 0; k < m_rows.size(); ++k) {
        if (m_rows[k].id == id) {
            return index(static_cast<int>(k));
        }
    }
    return {};
}

int LibraryListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant LibraryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) {
        return {};
    }
    const LibraryRow& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.name;
    case Qt::ToolTipRole:
        return row.readable ? row.preview : LibraryText::newer;
    case Qt::AccessibleDescriptionRole:
        return LibraryWords::rowValue(row);
    case rowRole:
        return QVariant::fromValue(static_cast<const void*>(&row));
    default:
        return {};
    }
}

} // namespace kestrune
