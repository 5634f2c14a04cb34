#pragma once

#include "MorseWidgets/DrawnText.h"
#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Library/LibraryModel.h"

#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QListView;

namespace kestrune {

class LibraryListModel;

// The list of saved items: single selection that follows the controller; clicks and arrow keys
// report the chosen row through onSelect. The sheet shows the focus ring while the list has the
// focus.
class LibraryList final : public GlassSheet, public DrawsText {
    Q_OBJECT

public:
    static constexpr int width = 220;

    explicit LibraryList(QWidget* parent = nullptr);

    void setRows(const std::vector<LibraryRow>& rows, std::optional<QUuid> selected);
    std::function<void(std::optional<QUuid>)> onSelect;

    QListView* view() const { return m_view; }
    LibraryListModel* rows() const { return m_model; }

    // The names and dates of the rows in view, each in its row.
    std::vector<DrawnText> texts() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSelection(std::optional<QUuid> selected);

    QListView* m_view;
    LibraryListModel* m_model;
    bool m_following = false; // the selection is being set from the model
};

} // namespace kestrune
