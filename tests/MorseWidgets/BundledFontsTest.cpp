#include "MorseWidgets/BundledFonts.h"
#include "MorseWidgets/Theme.h"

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
        EXPECT_EQ(info.family().toStdString(), BundledFonts::monospaced().toStdString());
        EXPECT_EQ(info.bold(), weight == QFont::Bold);
        // The face has every symbol of written Morse, so none falls back to another font, and
        // each takes the same room.
        const QFontMetricsF metrics(font);
        const QString symbols = u".-\u00B7\u2013\u2022\u2212 /EW"_qs;
        for (const QChar symbol : symbols) {
            EXPECT_TRUE(metrics.inFontUcs4(symbol.unicode())) << int(symbol.unicode());
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(symbol), metrics.horizontalAdvance(u'.'))
                << int(symbol.unicode());
        }
    }
    EXPECT_EQ(TypeScale::code().pixelSize(), 20);
    EXPECT_EQ(QFontInfo(TypeScale::code()).family(), BundledFonts::monospaced());
}

// A desktop whose generic monospace is a proportional face (as the offscreen platform's fixed
// font is on some machines) changes nothing: the face is asked for by its own name.
TEST(BundledFonts, TheMonospacedFaceDoesNotFollowTheMachinesGenericFamily) {
    ASSERT_TRUE(BundledFonts::load());
    QFont::insertSubstitution(QStringLiteral("monospace"), BundledFonts::sans());
    // A size no other case resolves, so that no face found before the substitution is reused.
    // QFontInfo resolves when asked, so each answer is taken before the substitution goes.
    QFont generic(QStringLiteral("monospace"));
    generic.setPixelSize(37);
    const bool genericFixed = QFontInfo(generic).fixedPitch();
    const QFontInfo info(TypeScale::monospaced(37));
    const bool fixed = info.fixedPitch();
    const QString family = info.family();
    QFont::removeSubstitutions(QStringLiteral("monospace"));
    EXPECT_FALSE(genericFixed) << "the machine's monospace was not made proportional";
    EXPECT_TRUE(fixed) << family.toStdString();
    EXPECT_EQ(family.toStdString(), BundledFonts::monospaced().toStdString());
}
