#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Kit/SheetShadows.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Support/Pixels.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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

// A resize stitches the shadows from a small sheet's instead of blurring them again: at whole
// ratios the pixels are the ones drawn whole; at 1.5 the far corners lie up to half a pixel
// apart, a step or two of the shade.
TEST(GlassSheet, StitchedShadowsAreTheShadowsDrawnWhole) {
    struct Case {
        QSize size;
        qreal radius;
        qreal ratio;
        int tolerance;
    };
    const Case cases[] = {
        {{400, 300}, 14, 1, 1}, {{641, 377}, 14, 2, 1}, {{127, 126}, 14, 1, 1},
        {{520, 260}, 0, 2, 1},  {{333, 211}, 24, 1, 1}, {{600, 420}, 14, 1.5, 3},
        {{100, 80}, 14, 2, 0}, // smaller than the small sheet: drawn whole
    };
    SheetShadows shadows;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " radius "
                                        << c.radius << " at " << c.ratio);
        const QImage drawn = SheetShadows::drawn(c.size, {c.radius, c.ratio});
        const QImage stitched = shadows.stitched(c.size, {c.radius, c.ratio});
        ASSERT_EQ(stitched.size(), drawn.size());
        EXPECT_EQ(stitched.devicePixelRatio(), c.ratio);
        int worst = 0;
        QPoint where;
        for (int y = 0; y < drawn.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(stitched.constScanLine(y));
            for (int x = 0; x < drawn.width(); ++x) {
                const int d = std::max(
                    {std::abs(qAlpha(a[x]) - qAlpha(b[x])), std::abs(qRed(a[x]) - qRed(b[x])),
                     std::abs(qGreen(a[x]) - qGreen(b[x])), std::abs(qBlue(a[x]) - qBlue(b[x]))});
                if (d > worst) {
                    worst = d;
                    where = QPoint(x, y);
                }
            }
        }
        EXPECT_LE(worst, c.tolerance) << "at " << where.x() << "," << where.y();
        // Not empty: the soft shadow's shade under the sheet's bottom edge.
        EXPECT_GT(qAlpha(drawn.pixel(drawn.width() / 2,
                                     static_cast<int>((c.size.height() - 20) * c.ratio))),
                  0);
    }
}
