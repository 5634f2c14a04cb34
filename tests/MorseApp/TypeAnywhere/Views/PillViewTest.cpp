#include "MorseApp/TypeAnywhere/Views/PillPanel.h"
#include "MorseApp/TypeAnywhere/Views/PillView.h"

#include "Kestrune/TestDesktop.h"
#include "MorseApp/Support/OnXcb.h"
#include "MorseApp/Support/Waiting.h"
#include "Support/FakeTime.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>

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

// Every text the pill draws stays in its frame: the notices, the longest letter's code, and a
// typed text whose kept characters are wider than their frame, which is cut at its start so that
// the newest typing shows and nothing runs over the paper.
TEST(PillView, EveryTextStaysInItsFrameAndATypedTextShowsItsNewestEnd) {
    struct Case {
        const char* name;
        bool paused;
        bool copied;
        const char* current;
        std::optional<QString> typed;
    };
    const QString wide = QStringLiteral("THE QUICK BROWN FOX JUMPS OVER MMWW");
    for (const Case& c : std::initializer_list<Case>{
             {"paused", true, false, "", std::nullopt},
             {"copied", false, true, "", std::nullopt},
             {"keying a digit", false, false, "-----", std::nullopt},
             {"keying an error", false, false, "........", std::nullopt},
             {"keying on and on", false, false, ".-.-.-.-.-.-.-.-.-.-", QStringLiteral("hi")},
             {"short typed", false, false, ".-", QStringLiteral("hi")},
             {"wide typed", false, false, "", wide},
         }) {
        PillModel model = sample();
        model.paused = c.paused;
        model.copied = c.copied;
        model.current = QString::fromLatin1(c.current);
        model.typed = c.typed;
        PillView view(model);
        const std::vector<DrawnText> texts = view.texts();
        EXPECT_FALSE(texts.empty()) << c.name;
        for (const DrawnText& text : texts) {
            EXPECT_FALSE(text.cut()) << c.name << ": \"" << text.text.toStdString() << "\" at "
                                     << text.box.left() << " to " << text.box.right() << " in "
                                     << text.room.left() << " to " << text.room.right();
        }
        if (!model.current.isEmpty() && !c.paused && !c.copied) {
            // Shrunk to fit while it can be; past that its newest elements show.
            const QString shown = texts.front().text;
            EXPECT_EQ(shown == model.current, model.current.size() <= 8) << c.name;
            EXPECT_TRUE(model.current.endsWith(shown.mid(1))) << shown.toStdString();
        }
        if (c.typed) {
            const DrawnText& typed = texts.back();
            const QString kept = c.typed->right(PillLayout::typedKept);
            EXPECT_EQ(typed.text == kept, *c.typed == QStringLiteral("hi")) << c.name;
            EXPECT_TRUE(kept.endsWith(typed.text.mid(1))) << typed.text.toStdString();
            EXPECT_GE(typed.box.left(), view.layout().paperFrame().right()) << c.name;
        }
    }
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

    panel.show();
    panel.update(sample());
    QApplication::processEvents();
    EXPECT_TRUE(panel.isVisible());
    // Placed on the screen under the top edge, with the shadow margin.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(panel.geometry().center().x(), screen.center().x());
    EXPECT_EQ(panel.geometry().size(), QSize(332, 72));
    EXPECT_EQ(panel.pill().model(), sample());
}

// Only a real display server honours the window's hints; the off-screen one activates every
// window it shows.
TEST(PillPanel, OnXcbShowingItLeavesTheFocusWithTheActiveWindow) {
    if (test::ranInACopyOnXcb()) {
        return;
    }
    test::FakeClock time{0};
    test::FakeScheduler scheduler{time};
    PillPanel panel(scheduler.scheduler());
    QWidget receiver;
    receiver.resize(200, 100);
    receiver.show();
    receiver.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&receiver));
    QWindow* focused = QGuiApplication::focusWindow();
    panel.show();
    panel.update(sample());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), focused);
    EXPECT_FALSE(panel.isActiveWindow());
    EXPECT_TRUE(receiver.isActiveWindow());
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

// Points of the panel: its margin left of the capsule, under the capsule's middle where the
// shadow lies, and inside the capsule's left end. The top margin lies above a screen without
// panels.
constexpr QPoint marginCorner{2, 36};
constexpr QPoint underCapsule{166, 62};
constexpr QPoint inCapsule{21, 36};

// Without a compositing manager the margin cannot be translucent: the panel is cut to the
// capsule and draws no shadow; with one, the shadow and no shape. Asked again at each show.
TEST(PillPanel, DrawsItsShadowOnlyWhereACompositingManagerRunsAskingAtEachShow) {
    test::FakeClock time{0};
    test::FakeScheduler scheduler{time};
    bool compositing = false;
    PillPanel panel(scheduler.scheduler(), {}, [&] { return compositing; });
    panel.show();
    EXPECT_FALSE(panel.composited());
    EXPECT_EQ(panel.mask(), PillPanel::capsuleShape());
    const QRect capsule = PillPanel::capsuleShape().boundingRect();
    EXPECT_EQ(capsule, QRect(16, 16, 300, 40));
    EXPECT_FALSE(PillPanel::capsuleShape().contains(capsule.topLeft()))
        << "the corners are round, not a box";
    QImage picture = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(picture.pixel(underCapsule)), 0) << "a shadow where none can be shown";
    EXPECT_GT(qAlpha(picture.pixel(inCapsule)), 240);

    panel.hide();
    compositing = true;
    panel.show();
    EXPECT_TRUE(panel.composited());
    EXPECT_TRUE(panel.mask().isEmpty());
    picture = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_GT(qAlpha(picture.pixel(underCapsule)), 20) << "no shadow";
    EXPECT_EQ(qAlpha(picture.pixel(marginCorner)), 0);

    compositing = false;
    panel.show();
    EXPECT_EQ(panel.mask(), PillPanel::capsuleShape()) << "the compositing manager went";
}

// The pill over a white window of the X server's, under a window manager: without a compositing
// manager no black box around the capsule, with one its shadow, and without it again no box.
TEST(PillPanel, OnXcbShowsNoBlackBoxWithoutACompositingManagerAndItsShadowWithOne) {
    if (test::ranInACopyOnXcb()) {
        return;
    }
    test::TestDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.problem();
    // A white window of the test's own over the top of the screen, under the pill.
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const xcb_window_t white = xcb_generate_id(x);
    const std::uint32_t values[] = {screen->white_pixel, 1};
    xcb_create_window(x, XCB_COPY_FROM_PARENT, white, screen->root, 0, 0, screen->width_in_pixels,
                      200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(x, white);
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));

    test::FakeClock time{0};
    test::FakeScheduler scheduler{time};
    PillPanel panel(scheduler.scheduler());
    panel.update(PillModel{});
    // What the screen shows at the top, where the panel is.
    QImage shown;
    const auto grab = [&] {
        shown = QGuiApplication::primaryScreen()
                    ->grabWindow(0, 0, 0, screen->width_in_pixels, 200)
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
        return shown.height() == 200;
    };
    const auto grey = [&](QPoint at) { return qGray(shown.pixel(panel.pos() + at)); };
    // Shows the pill again, and waits until the capsule is drawn over the white.
    const auto showPill = [&] {
        panel.hide();
        scheduler.advance(1);
        panel.show();
        return test::waitUntil(
            [&] { return grab() && grey(inCapsule) < 40 && grey(marginCorner) > 200; });
    };

    ASSERT_TRUE(showPill()) << "the pill never showed over white";
    EXPECT_FALSE(panel.composited());
    EXPECT_GT(grey(underCapsule), 245) << "black or shadow around the capsule";
    EXPECT_GT(grey(QPoint(18, 18)), 200) << "the capsule's corner is a box";

    ASSERT_TRUE(desktop.startCompositing()) << desktop.problem();
    ASSERT_TRUE(showPill());
    EXPECT_TRUE(panel.composited());
    EXPECT_TRUE(test::waitUntil([&] { return grab() && grey(underCapsule) < 245; }))
        << "no shadow under a compositing manager";
    EXPECT_GT(grey(underCapsule), 120) << "the shadow is too dark: a box";
    EXPECT_GT(grey(marginCorner), 200);

    ASSERT_TRUE(desktop.stopCompositing());
    ASSERT_TRUE(showPill());
    EXPECT_FALSE(panel.composited());
    EXPECT_GT(grey(underCapsule), 245) << "the margin is drawn with no compositing manager";
    xcb_disconnect(x);
}

} // namespace
} // namespace kestrune
