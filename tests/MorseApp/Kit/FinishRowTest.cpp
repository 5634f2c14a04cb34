/*
 * Drives a row of round colour chips the way a user does, by mouse, keyboard and accessibility
 * actions, and inspects the pixels it paints. A shared fixture shows the row and records the ids
 * passed to its callback, without feeding them back, so a choice and the selected chip can be
 * checked apart. Picture tests sample points at known distances from a chip's centre to tell
 * swatch, focus ring and chosen ring apart. The last test covers the general clickable widget by
 * itself.
 */
#include "MorseApp/Kit/FinishRow.h"
#include "MorseApp/Kit/TapTarget.h"
#include "MorseWidgets/Theme.h"
#include "Support/CorePrinters.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace kestrune;

namespace {

// Taken from the table itself, so the layout and click tests compare order as well as content.
QStringList allIds() {
    QStringList ids;
    for (const Finish& finish : Finish::all()) {
        ids << finish.id;
    }
    return ids;
}

// Compares red, green and blue separately and ignores alpha, so it suits only pixels already
// blended onto a ground.
bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(QColor c) {
    return QStringLiteral("rgb(%1, %2, %3)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .toStdString();
}

// A row on screen (the off-screen platform), recording every choice.
struct ShownRow : ::testing::Test {
    // The callback only records. A test that wants the selection to move has to call setSelected
    // itself.
    explicit ShownRow(QString selected = "black")
        : row(std::move(selected), [this](const QString& id) { chosen << id; }) {}

    void SetUp() override {
        // Away from the pointer's resting place at the screen's corner: nothing hovered.
        row.move(200, 200);
        row.show();
        // A fatal failure here makes the test body be skipped, so no test samples a row that never
        // reached the screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
        // A window that opens gives its first Tab stop the focus: the row is pictured at rest.
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
    }

    // Returns null for an id that no chip has. The tests use the result unchecked, so they must
    // pass ids from the table.
    FinishChip* chip(const QString& id) const {
        for (FinishChip* c : row.chips()) {
            if (c->finish().id == id) {
                return c;
            }
        }
        return nullptr;
    }

    // The grab includes the child chips. Sampling it with widget coordinates relies on one image
    // pixel per point.
    QImage picture() { return row.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // A pixel of one chip, in the chip's own points.
    static QColor pixel(const QImage& picture, const FinishChip* c, QPoint at) {
        return picture.pixelColor(c->geometry().topLeft() + at);
    }

    // Declared before the row, whose callback writes to it: members are built in this order and
    // destroyed in reverse, so the list exists for the row's whole life.
    QStringList chosen;
    FinishRow row;
};

} // namespace

TEST_F(ShownRow, LaysTheChipsOutInTableOrderFollowedByTheLabel) {
    ASSERT_EQ(row.chips().size(), Finish::all().size());
    QStringList ids;
    for (std::size_t i = 0; i < row.chips().size(); ++i) {
        const FinishChip* c = row.chips()[i];
        ids << c->finish().id;
        EXPECT_EQ(c->size(), QSize(32, 32));
        // A chip and its gap take 36 points, so the third chip starts at 72.
        EXPECT_EQ(c->x(), static_cast<int>(i) * (32 + 4));
    }
    EXPECT_EQ(ids, allIds());
    // Seven gaps for seven chips, because the last one separates the chips from the label: 224 +
    // 28 + 92 = 344.
    EXPECT_EQ(row.sizeHint(), QSize(7 * 32 + 7 * 4 + 92, 32));
}

TEST_F(ShownRow, AClickOnTheCircleChoosesThatFinishAndNothingElse) {
    for (FinishChip* c : row.chips()) {
        QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(16, 16));
    }
    EXPECT_EQ(chosen, allIds());
    // The owner decides: the ring stays where it was until the choice comes back.
    EXPECT_EQ(row.selected(), "black");
    EXPECT_TRUE(chip("black")->isSelected());
    EXPECT_FALSE(chip("blush")->isSelected());

    chosen.clear();
    // The corner is about 21 points from the centre at (16, 16), inside the square widget but
    // outside its circle of radius 16.
    QTest::mouseClick(chip("red"), Qt::LeftButton, {}, QPoint(1, 1)); // the frame's corner
    QTest::mouseClick(chip("red"), Qt::RightButton, {}, QPoint(16, 16));
    QTest::mousePress(chip("sky"), Qt::LeftButton, {}, QPoint(16, 16));
    // The release is still within the 32-point square, so this passes only if the circle is tested
    // on release too, not just on press.
    QTest::mouseRelease(chip("sky"), Qt::LeftButton, {}, QPoint(31, 31)); // let go off it
    EXPECT_EQ(chosen, QStringList{});

    QTest::mouseClick(chip("red"), Qt::LeftButton, {}, QPoint(16, 1)); // just inside the circle
    EXPECT_EQ(chosen, QStringList{"red"});
}

TEST_F(ShownRow, TheChosenChipAloneWearsTheAccentRingAroundItsSwatch) {
    const auto check = [&](const QString& selected) {
        const QImage shot = picture();
        for (const FinishChip* c : row.chips()) {
            SCOPED_TRACE(c->finish().id.toStdString());
            const bool ringed = c->finish().id == selected;
            // Top, left and right of the ring. The middle of each of these pixels is about 14.5
            // points from the chip's centre.
            for (const QPoint at : {QPoint(16, 1), QPoint(1, 16), QPoint(30, 16)}) {
                const QColor seen = pixel(shot, c, at);
                EXPECT_EQ(near(seen, Theme::accent()), ringed) << describe(seen);
            }
            // Between ring and swatch: clear of both.
            EXPECT_FALSE(near(pixel(shot, c, QPoint(16, 3)), Theme::accent()));
            const QColor centre = pixel(shot, c, QPoint(16, 16));
            EXPECT_TRUE(near(centre, c->finish().color(), 1)) << describe(centre);
            // Just inside the swatch's 22-point disc, and just outside it.
            EXPECT_TRUE(near(pixel(shot, c, QPoint(16, 7)), c->finish().color(), 1));
            // This diagonal pixel is about 12 from the centre, beyond the swatch's radius of 11.
            // The wider tolerance of 8 demands a clear difference, not a slight one.
            EXPECT_FALSE(near(pixel(shot, c, QPoint(7, 7)), c->finish().color(), 8));
        }
    };
    check("black");
    // Each check takes a new picture, so it also proves that setSelected repaints both the old and
    // the new chip.
    row.setSelected("sky");
    check("sky");
    row.setSelected("gold");
    check("gold");
}

// The swatch's inner border is black at 22 %, not the menus' 25 %: where the border lies over
// the opaque disc, the chip's pixels are those of a swatch drawn with a 22 % rim.
TEST_F(ShownRow, TheSwatchesInnerBorderIsBlackAt22Percent) {
    const QImage shot = picture();
    // Paints one swatch centred in a chip-sized transparent image. What stays transparent or
    // partly so afterwards is where the row's ground would show through.
    const auto reference = [](const Finish& finish, double rim) {
        QImage image(FinishChip::side, FinishChip::side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double side = FinishChip::swatchDiameter + 2 * FinishChip::swatchInset;
        const double at = (FinishChip::side - side) / 2;
        painter.drawImage(QRectF(at, at, side, side),
                          FinishSwatchImage::draw(finish, side, 1, rim));
        return image;
    };
    // On the light finishes the two rims differ by more than a level of a pixel's colour.
    int apart = 0;
    for (const FinishChip* c : row.chips()) {
        SCOPED_TRACE(c->finish().id.toStdString());
        const QImage at22 = reference(c->finish(), 0.22);
        const QImage at25 = reference(c->finish(), 0.25);
        int compared = 0;
        for (int y = 0; y < FinishChip::side; ++y) {
            for (int x = 0; x < FinishChip::side; ++x) {
                const double r = std::hypot(x + 0.5 - 16, y + 0.5 - 16);
                // Skips the plain middle of the disc, where no border lies, and the soft outer
                // edge, whose colour in the picture depends on the ground behind it.
                if (r < 9.5 || at22.pixelColor(x, y).alpha() < 255) {
                    continue;
                }
                ++compared;
                const QColor seen = pixel(shot, c, QPoint(x, y));
                EXPECT_TRUE(near(seen, at22.pixelColor(x, y), 1))
                    << x << "," << y << " " << describe(seen) << " for "
                    << describe(at22.pixelColor(x, y));
                // Counts the pixels that can tell the two rims apart. Over a channel of 200 a full
                // rim leaves 156 at 22 % and 150 at 25 %; over 20 it leaves about 16 and 15, which
                // the tolerance of 1 treats as equal.
                apart += near(at22.pixelColor(x, y), at25.pixelColor(x, y), 1) ? 0 : 1;
            }
        }
        // Without a minimum the loop could skip every pixel and still pass.
        EXPECT_GT(compared, 20);
    }
    EXPECT_GT(apart, 20) << "the rim's pixels tell 22 % from 25 %";
}

// The row is one Tab stop, the chosen chip; the arrows move the focus and the stop with it,
// Space (on its release, once however long it is held) or Return chooses the focused chip, even
// where the window has a Return shortcut of its own; the focused chip wears the focus ring
// between its swatch and where the chosen ring goes.
TEST_F(ShownRow, TheKeyboardReachesTheChosenChipMovesByArrowsAndChoosesWithSpaceOrReturn) {
    // Tests the Tab bit alone, so a chip that takes focus only by click or from code does not
    // count as a stop.
    const auto stops = [&] {
        QStringList ids;
        for (const FinishChip* c : row.chips()) {
            if (c->focusPolicy() & Qt::TabFocus) {
                ids << c->finish().id;
            }
        }
        return ids;
    };
    ASSERT_GE(row.chips().size(), 3u);
    const QString first = row.chips()[0]->finish().id;
    const QString second = row.chips()[1]->finish().id;
    // The second chip is chosen so that the stop cannot be confused with the fallback, which is
    // the first.
    row.setSelected(second);
    EXPECT_EQ(stops(), QStringList{second});
    row.setSelected("no such finish");
    EXPECT_EQ(stops(), QStringList{first}) << "with none chosen the first chip is the stop";
    row.setSelected(second);

    auto shortcuts = 0;
    // Qt offers a key to the focused widget as a shortcut override before it matches shortcuts. If
    // the chip did not claim Return there, this shortcut would fire and the chip would never see
    // the key.
    QShortcut returnShortcut(QKeySequence(Qt::Key_Return), &row);
    QObject::connect(&returnShortcut, &QShortcut::activated, [&] { ++shortcuts; });

    chip(second)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(chip(second)->hasFocus());
    {
        const QImage shot = picture();
        EXPECT_TRUE(near(pixel(shot, chip(second), QPoint(16, 3)), Theme::accent()))
            << "the chosen chip shows the focus inside its ring";
        EXPECT_TRUE(near(pixel(shot, chip(second), QPoint(16, 1)), Theme::accent()));
    }
    // Focus and Tab stop go to the first chip while the selection stays on the second, so from
    // here the two rings are on different chips.
    QTest::keyClick(chip(second), Qt::Key_Left);
    ASSERT_TRUE(chip(first)->hasFocus());
    EXPECT_EQ(stops(), QStringList{first});
    QTest::keyClick(chip(first), Qt::Key_Left);
    EXPECT_TRUE(chip(first)->hasFocus()) << "the first chip is the end";
    {
        const QImage shot = picture();
        EXPECT_TRUE(near(pixel(shot, chip(first), QPoint(16, 3)), Theme::accent()));
        EXPECT_FALSE(near(pixel(shot, chip(first), QPoint(16, 1)), Theme::accent()));
        EXPECT_FALSE(near(pixel(shot, chip(second), QPoint(16, 3)), Theme::accent()));
    }
    EXPECT_EQ(chosen, QStringList{}) << "the arrows only move the focus";

    QTest::keyPress(chip(first), Qt::Key_Space);
    EXPECT_EQ(chosen, QStringList{}) << "Space chooses when it comes up";
    // Built by hand to set the last argument, which marks the event as an auto-repeat of a held
    // key.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(chip(first), &repeat);
    QTest::keyRelease(chip(first), Qt::Key_Space);
    EXPECT_EQ(chosen, QStringList{first});
    // The first release must have cleared the pressed state, or this one would choose again.
    QTest::keyRelease(chip(first), Qt::Key_Space);
    EXPECT_EQ(chosen, QStringList{first}) << "a release without its press chooses nothing";

    QTest::keyClick(chip(first), Qt::Key_Right);
    QTest::keyClick(chip(second), Qt::Key_Return);
    EXPECT_EQ(chosen, (QStringList{first, second}));
    EXPECT_EQ(shortcuts, 0) << "the window's shortcut took the focused chip's Return";
    QTest::keyClick(chip(second), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(chosen, (QStringList{first, second})) << "a modified Return is no choice";
}

TEST_F(ShownRow, TheLabelNamesTheHoveredFinishElseTheChosenOne) {
    // QRect's right edge is its last pixel, so one is added to the gap of 4. The last chip ends at
    // 247 and the label starts at 252.
    const QPoint labelAt = row.chips().back()->geometry().topRight() + QPoint(4 + 1, 0);
    const QRect label(labelAt, QSize(92, 32));
    EXPECT_EQ(row.hovered(), std::nullopt);
    EXPECT_EQ(row.shownName(), "Space Black");
    const QImage resting = picture().copy(label);

    QTest::mouseMove(&row, chip("blush")->geometry().center());
    EXPECT_EQ(row.hovered(), std::optional<QString>("blush"));
    EXPECT_EQ(row.shownName(), "Blush");
    EXPECT_NE(picture().copy(label), resting) << "the label was not redrawn";

    // The pointer is still inside the row but over no chip, so the hover has to end when the chip
    // is left, not when the row is.
    QTest::mouseMove(&row, label.center());
    EXPECT_EQ(row.hovered(), std::nullopt);
    EXPECT_EQ(row.shownName(), "Space Black");
    EXPECT_EQ(picture().copy(label), resting);

    // Entering one chip before the other one's leave arrives keeps the newer hover.
    QEnterEvent enter(QPointF(16, 16), QPointF(16, 16), QPointF(16, 16));
    QCoreApplication::sendEvent(chip("sky"), &enter);
    QCoreApplication::sendEvent(chip("red"), &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(chip("sky"), &leave);
    EXPECT_EQ(row.shownName(), "Signal Red");
    // Only the leave of the chip that is currently hovered clears the hover.
    QCoreApplication::sendEvent(chip("red"), &leave);
    EXPECT_EQ(row.shownName(), "Space Black");

    row.setSelected("gold");
    EXPECT_EQ(row.shownName(), "Silver");
    row.setSelected("alpine");
    EXPECT_EQ(row.shownName(), "Alpine Green");
    EXPECT_EQ(chip("alpine")->toolTip(), "Alpine Green");
}

// The finish's name reads in the secondary text colour, as the pitch beside it does, not in the
// paler placeholder grey: its darkest pixel, where a stem covers the pixel whole, is the
// secondary colour over the row's ground.
TEST_F(ShownRow, TheLabelReadsInTheSecondaryTextColour) {
    const QPoint labelAt = row.chips().back()->geometry().topRight() + QPoint(4 + 1, 0);
    const QImage label = picture().copy(QRect(labelAt, QSize(92, 32)));
    // The top right corner serves as the ground, which requires that the name does not reach it.
    const QColor ground = label.pixelColor(label.width() - 1, 0);
    QColor darkest = ground;
    for (int y = 0; y < label.height(); ++y) {
        for (int x = 0; x < label.width(); ++x) {
            const QColor pixel = label.pixelColor(x, y);
            if (pixel.lightness() < darkest.lightness()) {
                darkest = pixel;
            }
        }
    }
    const QColor ink = Theme::secondaryLabel();
    // Blends a possibly translucent colour onto the ground as painting would. Black at half
    // opacity over a channel of 240 gives 120; the added 0.5 rounds to the nearest level.
    const auto over = [&ground](const QColor& colour) {
        const auto mix = [&](int top, int bottom) {
            return static_cast<int>(top * colour.alphaF() + bottom * (1 - colour.alphaF()) + 0.5);
        };
        return QColor(mix(colour.red(), ground.red()), mix(colour.green(), ground.green()),
                      mix(colour.blue(), ground.blue()));
    };
    const QColor expected = over(ink);
    // The bounds are uneven because smoothed glyphs may never cover a pixel fully, which makes the
    // text lighter but not darker. For an expected lightness of 120, 117 to 136 passes.
    EXPECT_GE(darkest.lightness(), expected.lightness() - 3) << describe(darkest);
    EXPECT_LE(darkest.lightness(), expected.lightness() + 16)
        << describe(darkest) << " for " << describe(expected);
    // Well apart from the application's placeholder grey it was drawn in.
    const QColor placeholder = over(Theme::lightPalette().color(QPalette::PlaceholderText));
    EXPECT_LT(darkest.lightness(), placeholder.lightness() - 30) << describe(darkest);
}

TEST_F(ShownRow, EachChipIsOneButtonNamedAfterItsFinishAndTheLabelIsNotAnnounced) {
    QAccessibleInterface* rowAccess = QAccessible::queryAccessibleInterface(&row);
    ASSERT_NE(rowAccess, nullptr);
    ASSERT_EQ(rowAccess->childCount(), 7) << "the label must not be an element";
    for (int i = 0; i < rowAccess->childCount(); ++i) {
        QAccessibleInterface* access = rowAccess->child(i);
        ASSERT_NE(access, nullptr);
        const auto* c = qobject_cast<FinishChip*>(access->object());
        ASSERT_NE(c, nullptr);
        SCOPED_TRACE(c->finish().id.toStdString());
        EXPECT_EQ(access->role(), QAccessible::Button);
        EXPECT_EQ(access->text(QAccessible::Name), c->finish().name);
        // Black is the fixture's default selection.
        EXPECT_EQ(access->state().selected, c->finish().id == "black");
        EXPECT_EQ(access->childCount(), 0);
        ASSERT_NE(access->actionInterface(), nullptr);
        EXPECT_EQ(access->actionInterface()->actionNames().value(0),
                  QAccessibleActionInterface::pressAction());
    }
    QAccessibleInterface* midnight = QAccessible::queryAccessibleInterface(chip("midnight"));
    // The press action has to end in the same callback as a click.
    midnight->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen, QStringList{"midnight"});

    row.setSelected("midnight");
    // The interface fetched before the change is asked again, so the state must be read from the
    // chip at each query, not stored when the interface is made.
    EXPECT_TRUE(midnight->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(chip("black"))->state().selected);
}

TEST(TapTarget, RunsItsActionOnlyWhileEnabledAndIsAnnouncedAsAButtonOnlyThen) {
    int runs = 0;
    TapTarget target;
    target.resize(40, 20);
    target.setTapTarget(true, false, [&] { ++runs; });
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&target);
    ASSERT_NE(access, nullptr);

    // The last pixel of the 40 by 20 widget: here the whole rectangle reacts, unlike a chip's
    // circle.
    QTest::mouseClick(&target, Qt::LeftButton, {}, QPoint(39, 19));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(access->role(), QAccessible::Button);
    EXPECT_FALSE(access->state().selected);
    target.setSelected(true);
    EXPECT_TRUE(access->state().selected);

    runs = 0;
    target.setTapEnabled(false);
    QTest::mouseClick(&target, Qt::LeftButton, {}, QPoint(5, 5));
    // Asks for the action by name even though a disabled target no longer lists it; it must do
    // nothing.
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(target.tap());
    EXPECT_EQ(runs, 0);
    EXPECT_NE(access->role(), QAccessible::Button);
    // Selection was switched on above and not switched off, so being disabled hides it from the
    // accessible state.
    EXPECT_FALSE(access->state().selected);
    EXPECT_FALSE(access->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));

    // An action that replaces itself while it runs.
    target.setTapEnabled(true);
    // Replacing the stored action would destroy this lambda in the middle of its own call if tap()
    // ran the stored one directly. The first tap adds 1 and installs the second action, which adds
    // 10 on the next tap, hence 11.
    target.setAction([&] {
        ++runs;
        target.setAction([&] { runs += 10; });
    });
    EXPECT_TRUE(target.tap());
    EXPECT_TRUE(target.tap());
    EXPECT_EQ(runs, 11);
}
