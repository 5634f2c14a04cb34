/*
 * Turns the page's lampGlow message into a LampGlow and follows it until a view draws it. The
 * first two tests need no window: decode() either fails with an error or succeeds with an
 * optional, which is empty when the page takes the glow back. The last test feeds a decoded glow
 * to a LampGlowView on a real X11 window. There the glow's start time sets the phase of the
 * breath, and a callback says where, or whether, the region lies on the window.
 */
#include "MorseMachine/Views/LampGlowView.h"
#include "Support/EventLoopWait.h"

#include <QApplication>
#include <QBuffer>
#include <QVariantMap>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <functional>
#include <optional>

using namespace kestrune;
using test::settle;
using test::waitFor;

namespace {

// PNG keeps pixel values exactly, so the tests can compare decoded and drawn greys with the
// colours filled in here.
QString pngUrl(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QImage filled(QSize size, QColor colour) {
    // A QImage made from a size alone holds undefined pixels until fill() sets them.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A message as the page posts it, for a 20 x 10 region: low black, middle grey, high white.
QVariantMap message() {
    // Has to agree with the width and height below: at ratio 1 each picture must measure exactly
    // 20 x 10 or decode() refuses the message.
    const QSize size(20, 10);
    return {
        {"type", "lampGlow"},
        {"shown", true},
        {"x", 30},
        {"y", 40},
        {"width", 20},
        {"height", 10},
        {"ratio", 1},
        {"levels", QVariantList{0.2, 0.29, 0.38}},
        {"pictures",
         QVariantList{pngUrl(filled(size, Qt::black)), pngUrl(filled(size, QColor(128, 128, 128))),
                      pngUrl(filled(size, Qt::white))}},
        {"breath", QVariantMap{{"low", 0.2}, {"high", 0.38}, {"period", 4.2}, {"steps", 6}}},
        {"at", 1000.0},
    };
}

} // namespace

TEST(LampGlow, DecodesThePagesHandOverAndItsTakingBack) {
    const auto glow = LampGlow::decode(message());
    ASSERT_TRUE(glow.has_value()) << glow.error().toStdString();
    // The outer result says the message was well formed, the inner optional that it holds a glow;
    // both are checked before the double dereference.
    ASSERT_TRUE(glow->has_value());
    EXPECT_EQ((*glow)->area, QRect(30, 40, 20, 10));
    // The message carries the default breath: 0.2 to 0.38 over a period of 4.2 in 6 steps.
    EXPECT_EQ((*glow)->breath, LampBreath{});
    EXPECT_EQ((*glow)->at, 1000.0);
    EXPECT_EQ((*glow)->pictures[2].pixel(5, 5), QColor(Qt::white).rgb());
    // Between two drawn levels the upper one is faded in by where the level lies.
    const auto k = (*glow)->weights(0.245);
    // 0.245 lies 0.045 above the low level, half of the 0.09 between 0.2 and 0.29, so the middle
    // picture has weight 0.5 and the high one none.
    EXPECT_NEAR(k[0], 0.5, 1e-9);
    EXPECT_EQ(k[1], 0);
    // At the top level both upper pictures count in full, the high one lying over the middle one.
    EXPECT_EQ((*glow)->weights(0.38), (std::array<double, 2>{1, 1}));

    const auto back = LampGlow::decode(QVariantMap{{"type", "lampGlow"}, {"shown", false}});
    ASSERT_TRUE(back.has_value());
    EXPECT_FALSE(back->has_value());
    EXPECT_TRUE(LampGlow::isLampGlow(message()));
    EXPECT_FALSE(LampGlow::isLampGlow(QVariantMap{{"type", "ready"}}));
    // The type name has to sit under the "type" key of a map; a list that merely contains it does
    // not count.
    EXPECT_FALSE(LampGlow::isLampGlow(QVariantList{"lampGlow"}));
}

TEST(LampGlow, RefusesAHandOverOfTheWrongShape) {
    // One pixel wider than the region, otherwise a good picture.
    const QImage other = filled(QSize(21, 10), Qt::white);
    const std::vector<std::pair<const char*, std::function<void(QVariantMap&)>>> cases = {
        {"no shown", [](QVariantMap& m) { m.remove("shown"); }},
        {"shown as text", [](QVariantMap& m) { m["shown"] = "true"; }},
        {"x as text", [](QVariantMap& m) { m["x"] = "30"; }},
        {"a half point", [](QVariantMap& m) { m["x"] = 30.5; }},
        {"not finite", [](QVariantMap& m) { m["at"] = std::nan(""); }},
        {"no ratio", [](QVariantMap& m) { m["ratio"] = 0; }},
        {"too large", [](QVariantMap& m) { m["width"] = 5000; }},
        {"two pictures", [](QVariantMap& m) { m["pictures"] = m["pictures"].toList().mid(1); }},
        {"not a PNG",
         [](QVariantMap& m) {
             // toList() gives a copy, so the changed list must be put back into the map.
             auto p = m["pictures"].toList();
             p[1] = "data:image/png;base64,AAAA";
             m["pictures"] = p;
         }},
        {"another scheme",
         [](QVariantMap& m) {
             auto p = m["pictures"].toList();
             p[0] = "file:///etc/passwd";
             m["pictures"] = p;
         }},
        {"wrong size",
         [&](QVariantMap& m) {
             auto p = m["pictures"].toList();
             p[2] = pngUrl(other);
             m["pictures"] = p;
         }},
        {"falling levels",
         [](QVariantMap& m) {
             m["levels"] = QVariantList{0.2, 0.38, 0.29};
         }},
        {"level past the breath",
         [](QVariantMap& m) {
             // The levels still rise, but 0.9 lies above the breath's high of 0.38.
             m["levels"] = QVariantList{0.2, 0.3, 0.9};
         }},
        {"no steps",
         [](QVariantMap& m) {
             m["breath"] = QVariantMap{{"low", 0.2}, {"high", 0.38}, {"period", 4.2}, {"steps", 0}};
         }},
        {"half steps",
         [](QVariantMap& m) {
             m["breath"] =
                 QVariantMap{{"low", 0.2}, {"high", 0.38}, {"period", 4.2}, {"steps", 2.5}};
         }},
    };
    for (const auto& [name, change] : cases) {
        // Each case starts from a fresh message that decodes as it stands, so a refusal comes from
        // that one change alone.
        QVariantMap body = message();
        change(body);
        EXPECT_FALSE(LampGlow::decode(body).has_value()) << name;
    }
    EXPECT_FALSE(LampGlow::decode(QVariant(QStringLiteral("lampGlow"))).has_value());
}

TEST(LampGlowView, DrawsTheBreathOverItsPlaceInAWindowOfItsOwnAndGoesWhenThePlaceDoes) {
    if (!LampGlowView::isAvailable()) {
        GTEST_SKIP() << "no X11 display with GL";
    }
    QWidget window;
    window.resize(200, 150);
    window.show();
    // Showing a window on X11 takes effect only as events are handled, so the test waits for the
    // exposure before it puts a view on it.
    ASSERT_TRUE(
        waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10));
    // The callback holds this by reference, so the test can later move the place or take it away
    // without telling the view.
    std::optional<QPoint> offset = QPoint(5, 7);
    LampGlowView view(&window, [&](const QRect& area) -> std::optional<QRect> {
        return offset ? std::optional(area.translated(*offset)) : std::nullopt;
    });

    auto glow = **LampGlow::decode(message());
    const LampBreath breath = glow.breath;
    // At the breath's low only the low picture shows; half a period on, the high one.
    glow.at = 0;
    view.showGlow(glow);
    ASSERT_TRUE(view.isShowingGlow());
    // The region at (30, 40) moved by the offset (5, 7), its size unchanged.
    EXPECT_EQ(view.geometry(), QRect(35, 47, 20, 10));
    ASSERT_NE(view.windowHandle(), nullptr);
    // The glow lies over the page in a window of its own, so the pointer has to pass through it to
    // what is below.
    EXPECT_TRUE(view.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_NEAR(view.shownLevel(), breath.low, 1e-3);
    EXPECT_LE(qGray(view.shownPicture().pixel(10, 5)), 2);

    glow.at = breath.period / 2;
    view.showGlow(glow);
    EXPECT_GE(qGray(view.shownPicture().pixel(10, 5)), 253);

    // Half way between the middle and the high: the middle picture whole, the high half over it.
    glow.at = breath.period / (2 * std::numbers::pi) * std::acos(1 - 2 * 0.75);
    view.showGlow(glow);
    EXPECT_NEAR(view.shownLevel(), 0.2 + 0.75 * 0.18, 1e-3);
    // Half of white over grey 128 comes to 191 in whole numbers; the margin of 3 allows for
    // rounding in the blend.
    EXPECT_NEAR(qGray(view.shownPicture().pixel(10, 5)), (128 + 255) / 2, 3);

    // It steps on by itself within 0.6 s, to a whole share of the swing.
    const double before = view.shownLevel();
    ASSERT_TRUE(waitFor([&] { return view.shownLevel() != before; }, 1.5));
    const double shares =
        (view.shownLevel() - breath.low) / ((breath.high - breath.low) / breath.steps);
    // One share is 0.18 / 6 = 0.03. The first level, 0.335, is 4.5 shares up, so a whole number
    // here shows that later steps land on the grid.
    EXPECT_NEAR(shares, std::round(shares), 0.02);
    // A third of the way through the period the breath is still rising, so the next step must be
    // brighter.
    EXPECT_GT(view.shownLevel(), before);

    // A place that is gone at the next step hides it.
    offset.reset();
    // Nothing calls the view here: it has to ask for its place again by itself.
    ASSERT_TRUE(waitFor([&] { return !view.isShowingGlow(); }, 1.5));
    EXPECT_FALSE(view.isVisible());

    offset = QPoint(0, 0);
    view.showGlow(glow);
    EXPECT_TRUE(view.isVisible());
    view.hideGlow();
    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(view.isShowingGlow());
}
