#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Kit/Theme.h"
#include "MorseApp/Support/Pixels.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// `under` seen through black at `opacity`.
double shaded(double under, double opacity) {
    return under * (1 - opacity);
}

} // namespace

TEST(GlassSheet, LaysFrostedWhiteOverTheStudioWithItsShadowFallingBelow) {
    QWidget host;
    host.resize(300, 220);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, Theme::studio());
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    auto* sheet = new GlassSheet(14, &host);
    const QRect visible(40, 30, 200, 120);
    sheet->setGeometry(GlassSheet::frameForSheet(visible));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    layout->addWidget(content);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    EXPECT_EQ(sheet->sheetRect().translated(sheet->pos()), visible);
    EXPECT_EQ(content->geometry().translated(sheet->pos()), visible); // content lies on the sheet

    const QImage shown = grabbed(host);
    // In the middle: the studio, under both shadows (a shadow cast by an 85 % fill is 85 % as
    // dark, and shows through it), under white at 85 %.
    const auto middle = [](double studio) {
        const double shadowed =
            shaded(shaded(studio, GlassSheet::ambientShadow.opacity * GlassSheet::fillOpacity),
                   GlassSheet::contactShadow.opacity * GlassSheet::fillOpacity);
        return static_cast<int>(255 * 0.85 + shadowed * 0.15 + 0.5);
    };
    const QColor studio = Theme::studio();
    EXPECT_TRUE(near(shown.pixelColor(visible.center()),
                     QColor(middle(studio.red()), middle(studio.green()), middle(studio.blue())),
                     1));

    // The soft shadow lies 6 points down: a clear shade just below the sheet, hardly any above.
    const QColor below = shown.pixelColor(visible.center().x(), visible.bottom() + 4);
    const QColor above = shown.pixelColor(visible.center().x(), visible.top() - 4);
    EXPECT_LT(below.red(), studio.red() - 6);
    EXPECT_GT(above.red(), below.red() + 4);
    // Far out at the margins' edges the shadow has faded into the studio.
    EXPECT_TRUE(
        near(shown.pixelColor(visible.center().x(), sheet->geometry().bottom()), studio, 1));
    EXPECT_TRUE(near(shown.pixelColor(sheet->geometry().left(), visible.center().y()), studio, 1));
}
