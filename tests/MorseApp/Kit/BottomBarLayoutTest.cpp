#include "MorseApp/Kit/BottomBarLayout.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

namespace kestrune {

void PrintTo(const BottomBarLayout::Placement& p, std::ostream* os) {
    auto rect = [&](const QRectF& r) {
        *os << "(" << r.x() << ", " << r.y() << " " << r.width() << "x" << r.height() << ")";
    };
    *os << "{left ";
    rect(p.frames[0]);
    *os << ", middle ";
    rect(p.frames[1]);
    *os << ", right ";
    rect(p.frames[2]);
    *os << ", size " << p.size.width() << "x" << p.size.height() << "}";
}

namespace {

const std::array<QSizeF, 3> sizes{QSizeF(150, 30), QSizeF(200, 24), QSizeF(180, 28)};
constexpr qreal chips = 248;

BottomBarLayout::Placement placement(QPointF left, QPointF middle, QPointF right, QSizeF size) {
    return {{QRectF(left, sizes[0]), QRectF(middle, sizes[1]), QRectF(right, sizes[2])}, size};
}

TEST(BottomBarLayout, PlacesOneTwoOrThreeRowsByTheRoomThereIs) {
    struct Case {
        qreal width;
        BottomBarLayout::Placement expected;
    };
    const Case cases[] = {
        // One row, each control centred in it.
        {800, placement({0, 0}, {276, 3}, {620, 1}, {800, 30})},
        // The left control does not fit before the middle one: the middle goes on top.
        {500, placement({0, 34}, {126, 0}, {320, 35}, {500, 64})},
        // Not even left and right fit side by side: three rows, each centred.
        {300, placement({75, 34}, {26, 0}, {60, 74}, {300, 102})},
        // Narrower than the middle control: it starts at the left edge, the others too.
        {150, placement({0, 34}, {0, 0}, {0, 74}, {150, 102})},
        // The width an open proposal measures: still two rows.
        {562, placement({0, 34}, {157, 0}, {382, 35}, {562, 64})},
        // Exactly 16 points on both sides of the middle one is still one row.
        {2 * (150 + 16) + 248, placement({0, 0}, {166, 3}, {400, 1}, {580, 30})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(BottomBarLayout::place(c.width, sizes, chips), c.expected);
    }
}

// A widget of a fixed ideal size.
class Block final : public QWidget {
public:
    explicit Block(QSize size, QWidget* parent)
        : QWidget(parent)
        , m_size(size) {}
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

TEST(BottomBarLayout, MeasuresWithTheControlsIdealSizesAndPlacesThemInsideItsMargins) {
    QWidget bar;
    auto* layout = new BottomBarLayout(chips, &bar);
    layout->setContentsMargins(28, 0, 28, 22);
    auto* left = new Block(sizes[0].toSize(), &bar);
    auto* middle = new Block(sizes[1].toSize(), &bar);
    auto* right = new Block(sizes[2].toSize(), &bar);
    layout->setControls(left, middle, right);
    ASSERT_EQ(layout->count(), 3);

    // An open width: one row's worth plus both gaps, which still takes two rows.
    EXPECT_EQ(layout->sizeHint(), QSize(562 + 56, 64 + 22));
    EXPECT_EQ(layout->heightForWidth(800 + 56), 30 + 22);
    EXPECT_EQ(layout->heightForWidth(300 + 56), 102 + 22);
    EXPECT_EQ(layout->minimumSize(), QSize(200 + 56, 102 + 22));

    layout->setGeometry(QRect(10, 5, 500 + 56, 64 + 22));
    EXPECT_EQ(left->geometry(), QRect(38, 5 + 34, 150, 30));
    EXPECT_EQ(middle->geometry(), QRect(38 + 126, 5, 200, 24));
    EXPECT_EQ(right->geometry(), QRect(38 + 320, 5 + 35, 180, 28));

    // A hidden control takes no room: at 300 the left one no longer needs a row of its own.
    right->hide();
    EXPECT_EQ(layout->heightForWidth(300 + 56), 64 + 22);
    layout->setGeometry(QRect(0, 0, 300 + 56, 64 + 22));
    EXPECT_EQ(left->geometry(), QRect(28, 34, 150, 30));
    EXPECT_EQ(middle->geometry(), QRect(28 + 26, 0, 200, 24));
}

} // namespace
} // namespace kestrune
