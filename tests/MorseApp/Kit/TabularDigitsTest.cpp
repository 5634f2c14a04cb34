#include "MorseApp/Kit/FittedLine.h"
#include "MorseWidgets/TabularDigits.h"
#include "MorseApp/Kit/TabularSpinBox.h"

#include "MorseWidgets/Theme.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace kestrune {
namespace {

QString digits() {
    return QStringLiteral("0123456789");
}

// The interface face's own digits differ in width; in columns every digit takes the widest one's
// advance, and the rest of a line keeps the font's.
TEST(TabularDigits, EveryDigitTakesTheWidestDigitsAdvance) {
    for (const QFont& font : {TypeScale::caption(), TypeScale::body()}) {
        const QFontMetricsF metrics(font);
        double narrowest = 1e9;
        double widest = 0;
        for (const QChar digit : digits()) {
            narrowest = std::min(narrowest, metrics.horizontalAdvance(digit));
            widest = std::max(widest, metrics.horizontalAdvance(digit));
        }
        ASSERT_GT(widest - narrowest, 0.3) << "the face's digits are proportional";
        EXPECT_DOUBLE_EQ(TabularDigits::cell(font), widest);
        const QString text = QStringLiteral("Letters 41 of 50 \u00B7 18 WPM");
        const std::vector<double> advances = TabularDigits::advances(text, font);
        ASSERT_EQ(advances.size(), std::size_t(text.size()));
        double sum = 0;
        for (qsizetype k = 0; k < text.size(); ++k) {
            sum += advances[std::size_t(k)];
            if (text.at(k).isDigit()) {
                EXPECT_DOUBLE_EQ(advances[std::size_t(k)], widest) << k;
            }
        }
        EXPECT_NEAR(sum, TabularDigits::width(text, font), 1e-9);
        EXPECT_NEAR(TabularDigits::width(QStringLiteral("Letters of"), font),
                    metrics.horizontalAdvance(QStringLiteral("Letters of")), 1e-9);
    }
}

// The left and right ends of the ink in `image`, or none on a blank one.
std::optional<std::pair<int, int>> inkColumns(const QImage& image) {
    std::optional<std::pair<int, int>> found;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 128) {
                found = found ? std::pair(found->first, x) : std::pair(x, x);
                break;
            }
        }
    }
    return found;
}

// Drawn, the digits stand in columns: whatever digit comes first, the one after it starts at the
// same place, and each sits in the middle of its cell.
TEST(TabularDigits, DrawnDigitsStandInColumns) {
    const QFont font = TypeScale::system(64);
    const double cell = TabularDigits::cell(font);
    const double baseline = QFontMetricsF(font).ascent() + 4;
    const auto picture = [&](const QString& text) {
        QImage image(400, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        TabularDigits::draw(painter, QPointF(10, baseline), text);
        return image;
    };
    std::optional<int> zeroAt;
    for (const QChar digit : digits()) {
        SCOPED_TRACE(QString(digit).toStdString());
        // The second digit alone: the first drawn in white would be blank; cut the picture
        // after the first cell instead.
        const QImage both = picture(QString(digit) + u'0');
        const auto second = inkColumns(both.copy(int(10 + cell), 0, 400, 100));
        ASSERT_TRUE(second);
        if (!zeroAt) {
            zeroAt = second->first;
        }
        EXPECT_NEAR(second->first, *zeroAt, 1) << "the 0 after it moved";
        const auto first = inkColumns(picture(QString(digit)));
        ASSERT_TRUE(first);
        const double middle = (first->first + first->second + 1) / 2.0;
        EXPECT_NEAR(middle, 10 + cell / 2, cell * 0.12) << "off the middle of its cell";
    }
}

// A line too wide is drawn smaller, down to the least scale, then keeps the whole words that fit
// and ends with "…"; within a word only when not even the first fits.
TEST(FittedLine, ShrinksToTheLeastScaleThenCutsAfterAWholeWord) {
    const QString text = QStringLiteral("Rest the pointer on a character to hear it.");
    const QFont font = TypeScale::caption();
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    struct Case {
        const char* name;
        double width;
        double least;
        bool whole;
    };
    const Case cases[] = {
        {"room to spare", natural + 10, 0.9, true},
        {"just room", natural, 0.9, true},
        {"shrunk a little", natural * 0.95, 0.9, true},
        {"shrunk to the least", natural * 0.9, 0.9, true},
        {"cut at the least", natural * 0.7, 0.9, false},
        {"cut, never shrunk", natural * 0.7, 1, false},
    };
    const QStringList words = text.split(u' ');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FittedLine line = FittedLine::fit(text, font, c.width, c.least);
        const auto drawnWidth = [&](const QString& shown) {
            return QFontMetricsF(font).horizontalAdvance(shown) * line.scale;
        };
        EXPECT_LE(drawnWidth(line.text), c.width + 1e-9);
        if (c.whole) {
            EXPECT_EQ(line.text, text);
            EXPECT_NEAR(line.scale, std::min(1.0, c.width / natural), 1e-9)
                << "no smaller than it must";
            continue;
        }
        EXPECT_EQ(line.scale, c.least);
        ASSERT_TRUE(line.text.endsWith(u'\u2026')) << line.text.toStdString();
        const QStringList shown = line.text.chopped(1).split(u' ');
        EXPECT_EQ(shown, words.first(shown.size()));
        // The next word would not have fitted.
        const QString more = (shown + QStringList{words[shown.size()]}).join(u' ') + u'\u2026';
        EXPECT_GT(drawnWidth(more), c.width);
    }
    const FittedLine one = FittedLine::fit(QStringLiteral("Kestrune"), font, 20, 0.7);
    EXPECT_TRUE(one.text.endsWith(u'\u2026'));
    EXPECT_TRUE(QStringLiteral("Kestrune").startsWith(one.text.chopped(1)));
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(one.text) * 0.7, 20);

    // Placed, its box is the size it is drawn at; measured in columns, the digits' cells count.
    const QString count = QStringLiteral("Letters 11 of 11");
    const double columns = TabularDigits::width(count, font);
    ASSERT_GT(columns, QFontMetricsF(font).horizontalAdvance(count) + 0.5);
    const QRectF room(10, 0, columns * 0.9, 30);
    const DrawnText placed =
        FittedLine::placed(count, font, room, Qt::AlignCenter, 0.8, FittedLine::Digits::columns);
    EXPECT_EQ(placed.text, count);
    EXPECT_NEAR(placed.scale, 0.9, 1e-9);
    EXPECT_NEAR(placed.box.width(), room.width(), 1e-9);
    EXPECT_NEAR(placed.box.height(), QFontMetricsF(font).height() * 0.9, 1e-9);
    EXPECT_NEAR(placed.box.center().y(), room.center().y(), 1e-9);
    EXPECT_FALSE(placed.cut());
    EXPECT_DOUBLE_EQ(placed.drawnAdvances()[8], TabularDigits::cell(font));
}

// A line drawn smaller is the same picture at that scale: its ink spans the share of its box.
TEST(FittedLine, APlacedLineIsDrawnAtItsScale) {
    QFont font = TypeScale::monospaced(44);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    const QString text = QString(5, QChar(0x2013));
    const auto inkWidth = [&](double width) {
        QImage image(400, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        const DrawnText line =
            FittedLine::placed(text, font, QRectF(0, 0, width, 100), Qt::AlignCenter, 0.5);
        line.paint(painter);
        painter.end();
        const auto ink = inkColumns(image);
        return ink ? ink->second - ink->first + 1 : 0;
    };
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    const int whole = inkWidth(400);
    ASSERT_GT(whole, 100);
    EXPECT_NEAR(inkWidth(natural * 0.7), whole * 0.7, 3);
}

// A stepper draws its words with the digits in columns inside its field, and asks for the room
// they take.
TEST(TabularSpinBox, DrawsItsTextInColumnsWithinItsField) {
    TabularSpinBox box;
    box.setRange(5, 40);
    box.setSuffix(QStringLiteral(" WPM"));
    box.setFont(TypeScale::caption());
    box.setValue(11);
    box.resize(box.sizeHint());
    box.show();
    const std::vector<DrawnText> texts = box.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts.front().text, "11 WPM");
    EXPECT_FALSE(texts.front().cut());
    const std::vector<double> advances = texts.front().drawnAdvances();
    EXPECT_DOUBLE_EQ(advances[0], TabularDigits::cell(TypeScale::caption()));
    EXPECT_DOUBLE_EQ(advances[1], TabularDigits::cell(TypeScale::caption()));
    box.setValue(40);
    EXPECT_FALSE(box.texts().front().cut()) << "the widest value fits";
}

} // namespace
} // namespace kestrune
