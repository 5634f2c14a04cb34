/*
 * Checks the pixels PaperStrip paints against the layout it is given. The helpers turn the model's
 * mark positions into image columns by adding the leading paper, so the expected ink follows the
 * layout instead of a stored picture. The tests vary one part of the model at a time, faint
 * characters or labels, or leave the model empty to see the bare paper and its edge lines.
 */
#include "MorseApp/Kit/PaperStrip.h"
#include "MorseApp/Support/TapePictures.h"

#include <gtest/gtest.h>

using namespace kestrune;
using namespace TapePictures;

namespace {

using enum MorseSymbol;

constexpr double height = 30;
constexpr double leading = 10;

// A and N with unit 6: marks at 0-6, 12-30 | 48-66, 72-78, plus the leading paper.
PaperStrip::Model strip() {
    PaperStrip::Model model;
    model.layout = TapeLayout({{dit, dah}, {dah, dit}}, 6, 0, 3);
    model.unit = 6;
    model.leadingPaper = leading;
    model.markHeightRatio = 0.42;
    return model;
}

// True only if the whole pixel column lies in a mark. The first dit spans 10 to 16, so columns 10
// to 15 count.
bool insideAMark(const PaperStrip::Model& model, int x) {
    for (const auto& row : model.layout.marks) {
        for (const TapeLayout::Mark& mark : row) {
            const double left = leading + mark.x;
            if (x >= left && x + 1 <= left + mark.width) {
                return true;
            }
        }
    }
    return false;
}

// True if the column touches a mark widened by one point on each side: 9 to 16 for the first dit.
// Columns that are near a mark but not inside it, here 9 and 16, are left unchecked, since a
// mark's edge may be blended there.
bool nearAMark(const PaperStrip::Model& model, int x) {
    for (const auto& row : model.layout.marks) {
        for (const TapeLayout::Mark& mark : row) {
            const double left = leading + mark.x;
            if (x + 1 > left - 1 && x < left + mark.width + 1) {
                return true;
            }
        }
    }
    return false;
}

// The mark's vertical centre in a pixel column, weighted by how dark each row is; the edge
// lines left out.
double inkCentre(const QImage& image, int column) {
    double weight = 0;
    double sum = 0;
    for (int y = 1; y < image.height() - 1; ++y) {
        const double ink = inkiness(image.pixelColor(column, y));
        weight += ink;
        sum += ink * (y + 0.5);
    }
    // A column without ink gives -1, which is far from any expected centre, so a missing mark
    // fails the comparison instead of dividing by zero.
    return weight > 0 ? sum / weight : -1;
}

} // namespace

TEST(PaperStrip, PrintsInkWhereTheLayoutPutsMarksAndPaperBetween) {
    const PaperStrip::Model model = strip();
    const QImage image = picture<PaperStrip>(model, {200, height});
    const int row = 15; // the marks' middle
    for (int x = 0; x < 200; ++x) {
        const QColor pixel = image.pixelColor(x, row);
        if (insideAMark(model, x)) {
            EXPECT_TRUE(isInk(pixel)) << "x " << x;
        } else if (!nearAMark(model, x)) {
            EXPECT_TRUE(isPaper(pixel)) << "x " << x;
        }
    }
}

TEST(PaperStrip, FaintCharactersAreMuchLighter) {
    PaperStrip::Model model = strip();
    // Indexes of characters, not of marks: 1 fades the whole of N. Its dah spans 58 to 76 in the
    // picture, so column 67 is its middle.
    model.faint = {1};
    const QImage image = picture<PaperStrip>(model, {200, height});
    EXPECT_TRUE(isInk(at(image, leading + 20, 15))) << "A's dah stays dark";
    // Ink at 16 % over white.
    const int faint = at(image, leading + 57, 15).red();
    EXPECT_NEAR(faint, 219, 6);
}

TEST(PaperStrip, EdgeLinesDarkenThePaperToAbout230) {
    // At a scale of 2 the half-point edge line fills one whole pixel row, so its full shade can be
    // read.
    const QImage image = picture<PaperStrip>(PaperStrip::Model{}, {100, height}, Qt::white, 2);
    const int bottom = image.height() - 1;
    for (const int x : {0, 57, image.width() - 1}) {
        EXPECT_NEAR(image.pixelColor(x, 0).red(), 230, 3) << "x " << x;
        EXPECT_NEAR(image.pixelColor(x, bottom).red(), 230, 3) << "x " << x;
        // Half a point thick: the next pixel row in is paper.
        EXPECT_TRUE(isPaper(image.pixelColor(x, 1))) << "x " << x;
        EXPECT_TRUE(isPaper(image.pixelColor(x, bottom - 1))) << "x " << x;
    }
}

TEST(PaperStrip, LabelsMoveTheMarksUpAndPrintUnderTheirCharacters) {
    struct Case {
        std::optional<QStringList> labels;
        double markCentre;
    };
    const Case cases[] = {
        {std::nullopt, height / 2},
        {QStringList{"A"}, 0.36 * height},
    };
    for (const Case& c : cases) {
        PaperStrip::Model model = strip();
        model.labels = c.labels;
        const QImage image = picture<PaperStrip>(model, {200, height});
        // A's dah, away from any label.
        EXPECT_NEAR(inkCentre(image, static_cast<int>(leading) + 21), c.markCentre, 0.2);

        const auto printed = [](QColor pixel) { return pixel.red() < 235; };
        // Under A's slot (centre 25) and N's slot (centre 73), below the lowest marks.
        const bool underA = anyPixel(image, QRect(15, 19, 21, 9), printed);
        const bool underN = anyPixel(image, QRect(63, 19, 21, 9), printed);
        EXPECT_EQ(underA, c.labels.has_value());
        EXPECT_FALSE(underN) << "a label list shorter than the characters labels only the first";
    }
}

TEST(PaperStrip, NoCharactersDrawBlankPaperWithItsEdges) {
    const QImage image = picture<PaperStrip>(PaperStrip::Model{}, {120, height});
    for (int y = 1; y < image.height() - 1; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_TRUE(isPaper(image.pixelColor(x, y))) << x << ", " << y;
        }
    }
    // At a scale of 1 the half-point line covers only part of its pixel row and looks lighter than
    // the 230 seen at 2, hence the looser bound.
    EXPECT_LT(image.pixelColor(60, 0).red(), 250);
    EXPECT_LT(image.pixelColor(60, image.height() - 1).red(), 250);
}
