#include "MorseWidgets/DrawnText.h"

#include "MorseWidgets/Theme.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

// A text broken into the lines its box holds keeps whole words; when it needs more lines than
// the box holds, the last one ends in "…" after its last whole word, and a word is cut only
// when not even one fits.
TEST(DrawnText, WrappedLinesKeepWholeWordsAndEndInAnEllipsisWhenCut) {
    const QString text = QStringLiteral("Key a message. It appears here as you go.");
    const QFont font = TypeScale::system(20, QFont::Medium);
    const QFontMetricsF metrics(font);
    const qreal line = metrics.lineSpacing();
    const qreal wide = metrics.horizontalAdvance(text);
    struct Case {
        const char* name;
        QSizeF box;
        int lines;
        bool whole;
    };
    const std::vector<Case> cases{
        {"one line", {wide + 2, line}, 1, true},
        {"two lines", {wide * 0.6, 2 * line}, 2, true},
        {"two lines of three", {wide * 0.35, 2 * line}, 2, false},
        {"one line of two", {wide * 0.6, line * 1.5}, 1, false},
        {"not a line high", {wide * 0.6, 4}, 1, false},
    };
    const QStringList words = text.split(u' ');
    for (const Case& c : cases) {
        const QStringList lines = wrappedLines(text, font, c.box);
        ASSERT_EQ(lines.size(), c.lines) << c.name;
        for (const QString& shown : lines) {
            EXPECT_LE(metrics.horizontalAdvance(shown), c.box.width()) << c.name;
        }
        if (c.whole) {
            EXPECT_EQ(lines.join(u' '), text) << c.name;
            continue;
        }
        ASSERT_TRUE(lines.back().endsWith(u'\u2026')) << c.name;
        // Every word shown is one of the text's, in order, whole.
        const QStringList shown = lines.join(u' ').chopped(1).split(u' ');
        ASSERT_LT(shown.size(), words.size()) << c.name;
        EXPECT_EQ(shown, words.first(shown.size())) << c.name;
    }
    // A word wider than the box is cut, with its "…".
    const QStringList cut = wrappedLines(QStringLiteral("Kestrune"), font, QSizeF(30, line));
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(cut.front().endsWith(u'\u2026'));
}

// A drawn text is cut when it is not the whole text or reaches out of its room, half a pixel of
// rounding allowed.
TEST(DrawnText, IsCutWhenShortenedOrOutsideItsRoom) {
    const QFont font = TypeScale::body();
    const QRectF room(0, 0, 100, 20);
    EXPECT_FALSE(DrawnText::placed(QStringLiteral("Done"), font, room, Qt::AlignCenter).cut());
    EXPECT_TRUE(DrawnText::placed(QStringLiteral("Do\u2026"), font, room, Qt::AlignCenter,
                                  QStringLiteral("Done"))
                    .cut());
    EXPECT_TRUE(DrawnText::placed(QStringLiteral("A sentence far too long for its room"), font,
                                  room, Qt::AlignLeft | Qt::AlignVCenter)
                    .cut());
    const DrawnText centred =
        DrawnText::placed(QStringLiteral("Done"), font, room, Qt::AlignCenter);
    EXPECT_NEAR(centred.box.center().x(), 50, 0.01);
    EXPECT_NEAR(centred.box.center().y(), 10, 0.01);
    EXPECT_FALSE(DrawnText::of(QStringLiteral("x"), font, QRectF(-0.4, 0, 10, 20), room).cut());
    EXPECT_TRUE(DrawnText::of(QStringLiteral("x"), font, QRectF(-2, 0, 10, 20), room).cut());
}

} // namespace
} // namespace kestrune
