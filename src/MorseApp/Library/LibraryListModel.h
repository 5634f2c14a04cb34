#pragma once

#include "MorseApp/Library/LibraryModel.h"

#include <QAbstractListModel>
#include <QUuid>

#include <vector>

namespace kestrune {

// The rows of the Library's list, for a QListView. Follows a new list with the least change: the
// texts of rows in place, else the whole list anew.
class LibraryListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    // The row's LibraryRow, as a pointer into the model (valid until the next setRows()).
    static constexpr int rowRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setRows(const std::vector<LibraryRow>& rows);
    const std::vector<LibraryRow>& rows() const { return m_rows; }
    // The index of the row with `id`, else invalid.
    QModelIndex indexOf(QUuid id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<LibraryRow> m_rows;
};

} // namespace kestrune
