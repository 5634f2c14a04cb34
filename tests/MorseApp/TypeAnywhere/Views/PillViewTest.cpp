#include "MorseApp/TypeAnywhere/Views/PillPanel.h"
#include "MorseApp/TypeAnywhere/Views/PillView.h"

#include "Support/FakeTime.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

PillModel sample() {
    PillModel model = printedPill(QStringLiteral("HI"));
    model.current = QStringLiteral(".-");
    return model;
}

TEST(PillView, AnUnchangedModelNeitherRedrawsNorPaints) {
    PillView view(sample());
    view.show();
    QApplication::processEvents();
    const int redraws = view.redraws();
    const int paints = view.paints();
    ASSERT_GT(paints, 0);
    view.setModel(sample());
    QApplication::processEvents();
    EXPECT_EQ(view.redraws(), redraws);
    EXPECT_EQ(view.paints(), paints);

    PillModel next = sample();
    next.current = QStringLiteral(".--");
    view.setModel(next);
    QApplication::processEvents();
    EXPECT_EQ(view.redraws(), redraws + 1);
    EXPECT_EQ(view.paints(), paints + 1);
}

TEST(PillView, LabelsAreKeptPerPlaceAndLetGoWithTheirGlyphs) {
    PillModel model;
    model.feed = 20;
    model.glyphs = {
        {QStringLiteral("E"), 15}, {QStringLiteral("E"), 15}, {QStringLiteral("T"), 17}};
    PillView view(model);
    // Two equal labels at one place are two pictures.
    EXPECT_EQ(view.heldLabels(), 3u);
    ASSERT_EQ(view.layout().labels.size(), 3u);
    EXPECT_EQ(view.layout().labels[0].frame, view.layout().labels[1].frame);

    model.glyphs.pop_back();
    view.setModel(model);
    EXPECT_EQ(view.heldLabels(), 2u);
    // A paused pill shows no tape and holds no labels.
    model.paused = true;
    view.setModel(model);
    EXPECT_EQ(view.heldLabels(), 0u);
    EXPECT_TRUE(view.layout().pausedShown);
}

TEST(PillPanel, NeverTakesTheFocusNorTheClicksAndHasNoTaskbarEntry) {
    test::FakeClock time{0};
    test::FakeScheduler scheduler{time};
    PillPanel panel(scheduler.scheduler());
    const Qt::WindowFlags flags = panel.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    // Not managed by the window manager: no taskbar entry, no focus on map.
    EXPECT_TRUE(flags.testFlag(Qt::BypassWindowManagerHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Kestrune Pill"));

    QWidget receiver;
    receiver.resize(200, 100);
    receiver.show();
    receiver.activateWindow();
    QApplication::processEvents();
    QWindow* focused = QGuiApplication::focusWindow();
    panel.show();
    panel.update(sample());
    QApplication::processEvents();
    EXPECT_TRUE(panel.isVisible());
    // Only a real display server honours the window's hints; the off-screen one activates
    // every window it shows.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        EXPECT_EQ(QGuiApplication::focusWindow(), focused);
        EXPECT_FALSE(panel.isActiveWindow());
        EXPECT_TRUE(receiver.isActiveWindow());
    }
    // Placed on the screen under the top edge, with the shadow margin.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(panel.geometry().center().x(), screen.center().x());
    EXPECT_EQ(panel.geometry().size(), QSize(332, 72));
    EXPECT_EQ(panel.pill().model(), sample());
}

TEST(PillPanel, AShowSoonAfterAHideKeepsThePanelUp) {
    test::FakeClock time{0};
    test::FakeScheduler scheduler{time};
    PillPanel panel(scheduler.scheduler());
    panel.show();
    panel.hide();
    EXPECT_TRUE(panel.orderOutPending());
    scheduler.advance(0.2);
    panel.show();
    EXPECT_FALSE(panel.orderOutPending());
    scheduler.advance(1);
    EXPECT_TRUE(panel.isVisible());

    panel.hide();
    scheduler.advance(0.29);
    EXPECT_TRUE(panel.isVisible());
    scheduler.advance(0.02);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.orderOutPending());
}

TEST(PillPanel, WithoutAScreenItKeepsItsFrame) {
    test::FakeClock time{0};
    test::FakeScheduler scheduler{time};
    PillPanel panel(scheduler.scheduler(), [] { return static_cast<QScreen*>(nullptr); });
    panel.move(40, 50);
    const QRect before = panel.geometry();
    panel.show();
    EXPECT_EQ(panel.geometry(), before);
    EXPECT_TRUE(panel.isVisible());
}

} // namespace
} // namespace kestrune
