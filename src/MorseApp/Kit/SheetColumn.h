#pragma once

#include <QLayout>
#include <QList>

namespace kestrune {

// Glass sheets one above the other, `gap` apart as drawn: each sheet widget's shadow margins
// reach into its neighbour's, so that the sheets lie as close as the gap says while each still
// draws its whole shadow (a box layout would keep both margins apart). An item that expands
// upright (or ignores its size) shares the height left over; the others keep their size hint.
// Main thread only.
class SheetColumn final : public QLayout {
public:
    explicit SheetColumn(int gap);
    ~SheetColumn() override;

    // From the first sheet's bottom shadow margin and the next one's top margin.
    static int overlap(int gap);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Vertical; }
    void setGeometry(const QRect& rect) override;

private:
    static bool grows(const QLayoutItem& item);
    QSize total(bool minimum) const;

    int m_step;
    QList<QLayoutItem*> m_items;
};

} // namespace kestrune
