#pragma once

#include <QLayout>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

namespace kestrune {

// The bar under the machine: three controls side by side when there is room, else the middle
// one on a row of its own above the other two, else all three stacked. Controls keep their own
// size. Tab meets them as they read, top to bottom and left to right. Main thread only.
class BottomBarLayout final : public QLayout {
    Q_OBJECT

public:
    static constexpr qreal gap = 16;    // least room between neighbours in a row
    static constexpr qreal rowGap = 10; // between stacked rows

    struct Placement {
        std::array<QRectF, 3> frames; // left, middle, right
        QSizeF size;
        friend bool operator==(const Placement&, const Placement&) = default;
    };

    // Where the controls of `sizes` (left, middle, right) go in a bar `width` wide; the middle
    // one is centred as a block `chipsWidth` wide.
    static Placement place(qreal width, const std::array<QSizeF, 3>& sizes, qreal chipsWidth);

    explicit BottomBarLayout(qreal chipsWidth, QWidget* parent = nullptr);
    ~BottomBarLayout() override;

    // The three controls, in order; the bar takes them over.
    void setControls(QWidget* left, QWidget* middle, QWidget* right);
    qreal chipsWidth() const { return m_chipsWidth; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    std::array<QSizeF, 3> sizes() const;
    // Chains the controls' tab stops with the middle one first or in its place.
    void chainFocus(bool middleFirst);

    qreal m_chipsWidth;
    QList<QLayoutItem*> m_items;
    // Whether the middle control was chained first; none before the first placement.
    std::optional<bool> m_middleFirst;
};

} // namespace kestrune
