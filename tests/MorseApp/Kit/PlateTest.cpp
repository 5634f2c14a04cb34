#include "MorseApp/Kit/Plate.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Support/Pixels.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// A plate of 160 × 100 at (20, 20) on the studio, with a strip of accent along its top that
// runs 10 points past both sides, as a tape running off the edges does.
struct PlateOnStudio : ::testing::Test {
    QWidget host;
    Plate* plate = new Plate(16, &host);
    QWidget* strip = filled(Theme::accent(), plate);

    void SetUp() override {
        host.resize(200, 140);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, Theme::studio());
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        plate->setGeometry(20, 20, 160, 100);
        strip->setGeometry(-10, 0, 180, 40);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    QColor at(int x, int y) { return grabbed(host).pixelColor(20 + x, 20 + y); }
};

} // namespace

TEST_F(PlateOnStudio, FillsWithThePlateColourAndCutsItsContentAtTheRoundedCorners) {
    EXPECT_TRUE(near(at(80, 70), Theme::plate(), 1));
    EXPECT_TRUE(near(at(80, 20), Theme::accent(), 1));
    EXPECT_TRUE(near(at(16, 1), Theme::accent(), 2)); // the top edge, past the corner's curve
    for (const QPoint corner : {QPoint(1, 1), QPoint(158, 1), QPoint(0, 3)}) {
        EXPECT_TRUE(near(at(corner.x(), corner.y()), Theme::studio(), 1)) << corner.x();
    }
    EXPECT_TRUE(near(at(-5, 10), Theme::studio(), 0)); // off the plate altogether
    EXPECT_TRUE(near(at(1, 98), Theme::studio(), 1));  // a bare corner shows no plate either

    // Moved down and away from the corners, the strip is drawn whole again.
    strip->setGeometry(20, 40, 120, 20);
    EXPECT_TRUE(strip->mask().isEmpty());
    strip->setGeometry(-10, 0, 180, 40);
    EXPECT_FALSE(strip->mask().isEmpty());
    // A child handed to another parent takes no cut along.
    strip->setParent(&host);
    EXPECT_TRUE(strip->mask().isEmpty());
}

TEST_F(PlateOnStudio, WithNoRadiusIsAPlainRectangle) {
    plate->setCornerRadius(0);
    // The corners are the strip's, under the faint border (a few steps darker); bare corners
    // are the plate's.
    EXPECT_TRUE(near(at(0, 0), Theme::accent(), 8));
    EXPECT_TRUE(near(at(159, 0), Theme::accent(), 8));
    EXPECT_TRUE(near(at(0, 99), Theme::plate(), 8));
    EXPECT_TRUE(near(at(159, 99), Theme::plate(), 8));
    EXPECT_TRUE(near(at(-1, 99), Theme::studio(), 0));
}

TEST(Plate, AddsNoSizeOfItsOwn) {
    Plate plate(10);
    auto* layout = new QVBoxLayout(&plate);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = filled(Theme::accent(), nullptr);
    content->setFixedSize(50, 30);
    layout->addWidget(content);
    EXPECT_EQ(plate.sizeHint(), QSize(50, 30));
}
