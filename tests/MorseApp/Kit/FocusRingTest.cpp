#include "MorseApp/Kit/FinishChip.h"
#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Support/Pixels.h"
#include "MorseMachine/FinishSwatchImage.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace kestrune;
using namespace kestrune::test;

namespace {

// The contrast ratio of two colours, 1 to 21, from their relative luminance.
double contrast(QColor a, QColor b) {
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const auto luminance = [&](QColor c) {
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double x = luminance(a) + 0.05;
    const double y = luminance(b) + 0.05;
    return std::max(x, y) / std::min(x, y);
}

struct RingCase {
    const char* name;
    // Makes the control on the host; `ring` shows or hides its focus ring.
    std::function<QWidget*(QWidget& host)> make;
    std::function<void(QWidget& control, bool shown)> ring;
};

void byFocus(QWidget& control, bool shown) {
    if (shown) {
        control.setFocus(Qt::TabFocusReason);
    } else {
        control.clearFocus();
    }
}

} // namespace

// A focused control's ring stands out from what is there without it by at least 3 to 1 at the
// middle of each of its four sides, on a dark fill as on the light studio: the accent alone at
// 60 % on the ink of the primary button made about 2 to 1.
TEST(FocusRing, ShowsAtThreeToOneAllRoundOnDarkFillsAndLightOnes) {
    FinishSwatchImage swatches;
    const std::vector<RingCase> cases{
        {"ink button", [](QWidget& host) { return new InkButton(QStringLiteral("Send"), &host); },
         byFocus},
        {"quiet button",
         [](QWidget& host) { return new QuietButton(QStringLiteral("Copy Text"), &host); },
         byFocus},
        {"black swatch",
         [&](QWidget& host) {
             return new FinishChip(*Finish::named(QStringLiteral("black")), false, swatches, &host);
         },
         byFocus},
        {"glass sheet",
         [](QWidget& host) {
             auto* sheet = new GlassSheet(14, &host);
             sheet->resize(200, 120);
             return sheet;
         },
         [](QWidget& control, bool shown) {
             static_cast<GlassSheet&>(control).setFocusRingShown(shown);
         }},
    };
    for (const RingCase& ringCase : cases) {
        SCOPED_TRACE(ringCase.name);
        std::unique_ptr<QWidget> host(filled(Theme::studio(), nullptr));
        host->resize(320, 200);
        QWidget* control = ringCase.make(*host);
        control->move(40, 30);
        if (!qobject_cast<GlassSheet*>(control)) {
            control->resize(control->sizeHint());
        }
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        QApplication::setActiveWindow(host.get());
        ringCase.ring(*control, false);
        const QImage without = grabbed(*control);
        ringCase.ring(*control, true);
        const QImage with = grabbed(*control);
        ASSERT_EQ(with.size(), without.size());

        // The sheet's own edge is inside its shadow margins.
        const auto* sheet = qobject_cast<GlassSheet*>(control);
        const QRect edge = sheet ? sheet->sheetRect() : QRect(QPoint(0, 0), control->size());
        constexpr int depth = 6; // points in from the edge that the ring may lie at
        const QPoint middle = edge.center();
        const std::vector<std::pair<const char*, std::function<QPoint(int)>>> sides{
            {"top", [&](int d) { return QPoint(middle.x(), edge.top() + d); }},
            {"bottom", [&](int d) { return QPoint(middle.x(), edge.bottom() - d); }},
            {"left", [&](int d) { return QPoint(edge.left() + d, middle.y()); }},
            {"right", [&](int d) { return QPoint(edge.right() - d, middle.y()); }},
        };
        for (const auto& [side, at] : sides) {
            double most = 1;
            for (int d = 0; d <= depth; ++d) {
                most = std::max(most, contrast(with.pixelColor(at(d)), without.pixelColor(at(d))));
            }
            EXPECT_GE(most, 3.0) << side;
        }
    }
}
