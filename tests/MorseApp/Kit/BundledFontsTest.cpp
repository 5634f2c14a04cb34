#include "MorseApp/Kit/BundledFonts.h"
#include "MorseApp/Kit/Theme.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace kestrune;

// Every text is drawn with a bundled face, whatever fonts the machine has: under the offscreen
// platform the desktop's fixed font is a proportional one.
TEST(BundledFonts, EveryFaceLoadsAndIsAskedForByName) {
    ASSERT_TRUE(BundledFonts::load());
    EXPECT_EQ(BundledFonts::sans(), QStringLiteral("Inter"));
    EXPECT_EQ(BundledFonts::monospaced(), QStringLiteral("DejaVu Sans Mono"));
}

TEST(BundledFonts, TheMonospacedFaceIsFixedPitchAndLinesUpDotsAndDashes) {
    for (const QFont::Weight weight : {QFont::Normal, QFont::Bold}) {
        QFont font = TypeScale::monospaced(20);
        font.setWeight(weight);
        const QFontInfo info(font);
        EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
        EXPECT_EQ(info.family(), BundledFonts::monospaced());
        EXPECT_EQ(info.bold(), weight == QFont::Bold);
        // The face has every symbol of written Morse, so none falls back to another font, and
        // each takes the same room.
        const QFontMetricsF metrics(font);
        const QString symbols = u".-\u00B7\u2013\u2022\u2212 /EW"_qs;
        for (const QChar symbol : symbols) {
            EXPECT_TRUE(metrics.inFontUcs4(symbol.unicode())) << symbol.unicode();
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(symbol), metrics.horizontalAdvance(u'.'))
                << symbol.unicode();
        }
    }
    EXPECT_EQ(TypeScale::code().pixelSize(), 20);
    EXPECT_EQ(QFontInfo(TypeScale::code()).family(), BundledFonts::monospaced());
}

TEST(BundledFonts, TheInterfaceFaceIsTheBundledSansInEachWeight) {
    const struct {
        QFont font;
        int weight;
    } cases[] = {
        {TypeScale::body(), QFont::Normal},
        {TypeScale::caption(), QFont::Normal},
        {TypeScale::system(13, QFont::Medium), QFont::Medium},
        {TypeScale::title(), QFont::DemiBold},
        {TypeScale::meet(), QFont::DemiBold},
    };
    for (const auto& c : cases) {
        const QFontInfo info(c.font);
        EXPECT_EQ(info.family(), BundledFonts::sans()) << c.weight;
        EXPECT_FALSE(info.fixedPitch()) << c.weight;
        EXPECT_EQ(info.weight(), c.weight);
    }
}
