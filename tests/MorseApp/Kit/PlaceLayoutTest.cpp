#include "MorseApp/Kit/PlaceLayout.h"
#include "MorseApp/Kit/StageView.h"
#include "MorseWidgets/Theme.h"
#include "MorseMachine/MachineBridge.h"
#include "MorseApp/Support/Pixels.h"
#include "Support/FakeTime.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

using namespace kestrune;
using namespace kestrune::test;

namespace {

struct WithBridge : ::testing::Test {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    MachineBridge bridge{scheduler.scheduler()};
};

// 300 × 100 in bands across: red 0–99, green 100–149, blue 150–199, red 200–299. Covering a
// stage half as wide as tall shows only the middle, green on the left and blue on the right.
QImage bandedStill() {
    QImage image(300, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(0, 0, 300, 100, Qt::red);
    painter.fillRect(100, 0, 50, 100, Qt::green);
    painter.fillRect(150, 0, 50, 100, Qt::blue);
    return image;
}

} // namespace

TEST(PlaceLayout, StageTakesSixtyTwoPercentRoundedHalvesAwayFromZero) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const struct {
        double height;
        int stage;
    } cases[] = {
        {645, 400},           // 399.9
        {600, 372}, {75, 47}, // 46.5: to-even rounding would give 46
        {25, 16},             // 15.5
        {1, 1},               // 0.62
        {0, 0},     {-100, 0}, {nan, 0}, {infinity, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlaceLayout::stageHeight(c.height), c.stage) << "height " << c.height;
    }
}

TEST_F(WithBridge, PlaceLayoutPutsTheStageOverThePanelAndTheOverlayInTheTrailingCorner) {
    PlaceLayout place(bridge, bandedStill());
    QWidget* panel = new QWidget;
    place.setPanel(panel);
    auto* overlay = new QWidget;
    overlay->setFixedSize(40, 20);
    place.setStageOverlay(overlay);
    place.resize(800, 645);
    place.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&place));

    const struct {
        QSize size;
        QRect stage, panel;
    } sizes[] = {
        {{800, 645}, {0, 0, 800, 400}, {0, 400, 800, 245}},
        {{500, 600}, {0, 0, 500, 372}, {0, 372, 500, 228}},
    };
    for (const auto& s : sizes) {
        place.resize(s.size);
        EXPECT_EQ(place.stage()->geometry(), s.stage);
        EXPECT_EQ(panel->geometry(), s.panel);
        EXPECT_EQ(overlay->geometry(), QRect(s.size.width() - 12 - 40, 64, 40, 20));
    }
    place.setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(overlay->geometry(), QRect(12, 64, 40, 20));

    // The controls of the place take the accent; the studio shows where the panel is clear.
    EXPECT_EQ(panel->palette().color(QPalette::Highlight), Theme::accent());
    EXPECT_TRUE(near(grabbed(place).pixelColor(250, 500), Theme::studio(), 0));
    EXPECT_EQ(place.stage()->machineView(), nullptr);
}

TEST_F(WithBridge, PlaceLayoutDeletesAReplacedPanelAndOverlayOnceControlReturns) {
    PlaceLayout place(bridge, bandedStill());
    place.resize(400, 300);
    QPointer<QWidget> first = new QWidget;
    QPointer<QWidget> firstOverlay = new QWidget;
    place.setPanel(first);
    place.setStageOverlay(firstOverlay);
    auto* second = new QWidget;
    place.setPanel(second);
    place.setStageOverlay(nullptr);
    EXPECT_EQ(place.panel(), second);
    EXPECT_EQ(place.stageOverlay(), nullptr);
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(firstOverlay.isNull());
    EXPECT_EQ(second->geometry(), QRect(0, 186, 400, 114));
}

// A panel that goes while its switch (its focus proxy) holds the focus hands it to the new
// panel's switch (the Learn tabs, so the arrows go on choosing); from any other control of the
// panel it keeps the focus on no control: never on the window's first Tab stop nor on a control
// of the new panel, where Space would press a button.
TEST_F(WithBridge, PlaceLayoutHandsTheFocusOfAReplacedPanelToTheNewOne) {
    QWidget window;
    auto* first = new QPushButton(QStringLiteral("first stop"), &window);
    auto* place = new PlaceLayout(bridge, bandedStill(), &window);
    place->setGeometry(0, 40, 400, 300);
    auto* old = new QWidget;
    auto* oldSwitch = new QPushButton(old);
    old->setFocusProxy(oldSwitch);
    place->setPanel(old);
    window.show();
    QApplication::setActiveWindow(&window);
    oldSwitch->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(oldSwitch->hasFocus());

    auto* next = new QWidget;
    auto* nextSwitch = new QPushButton(next);
    auto* nextButton = new QPushButton(next);
    next->setFocusProxy(nextSwitch);
    place->setPanel(next);
    EXPECT_TRUE(nextSwitch->hasFocus());

    // A button of the panel, not its switch: the new panel's switch does not take it.
    nextButton->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(nextButton->hasFocus());
    auto* third = new QWidget;
    auto* thirdSwitch = new QPushButton(third);
    third->setFocusProxy(thirdSwitch);
    place->setPanel(third);
    EXPECT_FALSE(thirdSwitch->hasFocus()) << "a control the user did not choose took the focus";
    EXPECT_EQ(QApplication::focusWidget(), place);

    thirdSwitch->setFocus(Qt::TabFocusReason);
    place->setPanel(new QWidget);
    EXPECT_FALSE(first->hasFocus()) << "the focus fell to the first Tab stop";
    EXPECT_EQ(QApplication::focusWidget(), place);

    // A panel that goes without the focus leaves it where it was.
    first->setFocus();
    place->setPanel(new QWidget);
    EXPECT_TRUE(first->hasFocus());
}

TEST_F(WithBridge, StillFillsTheStageWithItsAspectKeptAndIsCutAtTheEdges) {
    QWidget host;
    host.resize(100, 200);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, Qt::white); // would show through a letterbox
    host.setPalette(palette);
    StageView stage(bridge, bandedStill(), &host);
    stage.setGeometry(host.rect());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    const QImage shown = grabbed(host);
    // Scaled by 2 to cover 200 high: image columns 125–175 span the stage's 100 points.
    for (int y : {0, 100, 199}) {
        EXPECT_TRUE(near(shown.pixelColor(0, y), Qt::green)) << y;
        EXPECT_TRUE(near(shown.pixelColor(40, y), Qt::green)) << y;
        EXPECT_TRUE(near(shown.pixelColor(60, y), Qt::blue)) << y;
        EXPECT_TRUE(near(shown.pixelColor(99, y), Qt::blue)) << y;
    }
    EXPECT_EQ(stage.accessibleName(), "Morse key");
    EXPECT_EQ(stage.machineView(), nullptr);
    // A picture to assistive technologies, not a panel.
    const QAccessibleInterface* image = QAccessible::queryAccessibleInterface(&stage);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->role(), QAccessible::Graphic);
    EXPECT_EQ(image->text(QAccessible::Name), "Morse key");

    // A square picture on the same tall stage is cut at the sides instead.
    QImage tall(10, 10, QImage::Format_ARGB32_Premultiplied);
    tall.fill(Qt::green);
    QPainter(&tall).fillRect(0, 0, 10, 5, Qt::blue);
    stage.setStill(tall);
    const QImage again = grabbed(host);
    // Scaled by 20: its blue top half fills the top 100 points, its green bottom half the rest;
    // fitted inside, it would leave white above and below.
    EXPECT_TRUE(near(again.pixelColor(0, 0), Qt::blue));
    EXPECT_TRUE(near(again.pixelColor(99, 70), Qt::blue));
    EXPECT_TRUE(near(again.pixelColor(0, 130), Qt::green));
    EXPECT_TRUE(near(again.pixelColor(99, 199), Qt::green));
}
