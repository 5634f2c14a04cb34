#pragma once

#include "MorseWidgets/DrawnText.h"
#include "MorseApp/Kit/FinishChip.h"
#include "MorseMachine/FinishSwatchImage.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QSpacerItem;

namespace kestrune {

// The finishes side by side as chips, followed by the name of the hovered finish, or of the
// chosen one when none is hovered. A click on a chip calls `choose` with its identifier; the
// row shows a new choice once its owner passes it back through setSelected. The row is one Tab
// stop, the chosen chip (the first when none is) or the one the arrows moved the focus to;
// Space or Return chooses the focused chip. Main thread only.
class FinishRow final : public QWidget, public DrawsText {
    Q_OBJECT

public:
    using Choose = std::function<void(const QString& id)>;

    static constexpr int spacing = 4;        // points between items
    static constexpr int labelWidth = 92;    // points, fixed whatever the name
    static constexpr int labelFontSize = 13; // points

    FinishRow(QString selected, Choose choose, QWidget* parent = nullptr);

    // Moves the ring in place; an identifier not in the table rings no chip.
    void setSelected(const QString& id);
    const QString& selected() const { return m_selected; }
    const std::optional<QString>& hovered() const { return m_hovered; }

    // The label's text: the hovered or chosen finish's name, "Silver" for an unknown one.
    QString shownName() const;
    // In the order of the finishes' table.
    const std::vector<FinishChip*>& chips() const { return m_chips; }

    // The finish's name, ending in "…" where its room is short.
    std::vector<DrawnText> texts() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Makes the chosen chip (or the first) the row's one Tab stop.
    void updateTabStop();
    // Makes `stop` the row's one Tab stop, in the old stop's place in the Tab chain (the bar
    // under the machine may have moved the row there).
    void makeStop(FinishChip* stop);
    // The label is drawn by the row itself so that it stays out of the accessibility tree:
    // the chips carry the names.
    QRect labelRect() const;

    FinishSwatchImage m_swatches;
    QString m_selected;
    Choose m_choose;
    std::optional<QString> m_hovered;
    std::vector<FinishChip*> m_chips;
    QSpacerItem* m_label = nullptr; // owned by the layout
};

} // namespace kestrune
