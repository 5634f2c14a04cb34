/*
 * Paints the tape and reads back where ink and paper lie, to pin down how anchor and inset place
 * the marks and which size the widget asks for. The ground is transparent, so an opaque pixel
 * shows that something was drawn there.
 */
#include "MorseApp/Kit/BleedingTape.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Support/TapePictures.h"
#include "MorseApp/Support/TapeSamples.h"

#include <gtest/gtest.h>

using namespace kestrune;
using namespace TapePictures;
using namespace TapeSamples;

namespace {

// Each letter is 5 units wide, a dot, a gap and a dash, with 3 units between the two: 13 units of
// 6.
constexpr double marksWidth = 78; // A and N with unit 6

BleedingTape::Model tape(double anchor, double inset) {
    auto model = anOnPaper<BleedingTape::Model>();
    model.anchor = anchor;
    model.inset = inset;
    return model;
}

} // namespace

TEST(BleedingTape, PlacesTheMarksByAnchorAndInsetWithPaperToBothEdges) {
    struct Case {
        double width;
        double anchor;
        double inset;
        int firstInk;
        int endOfInk;
    };
    // The rows fit a start at the larger of inset and anchor * (width - 78): 0.5 * 122 = 61, while
    // 0.1 * 122 = 12.2 gives way to the inset of 40.
    const Case cases[] = {
        {200, 0.5, 0, 61, 61 + 78},  // centred
        {200, 0, 12, 12, 12 + 78},   // at the left, after the inset
        {200, 1, 12, 200 - 78, 200}, // at the right
        {200, 0.1, 40, 40, 40 + 78}, // the inset wins over a small anchor
        {60, 0.5, 5, 5, 60},         // wider than the view: from the inset, out on the right
        {60, 1, 0, 0, 60},
    };
    for (const Case& c : cases) {
        const QImage image =
            picture<BleedingTape>(tape(c.anchor, c.inset), {c.width, 30}, Qt::transparent);
        const auto [first, end] = inkExtent(image, 15);
        EXPECT_EQ(first, c.firstInk) << c.width << " anchor " << c.anchor << " inset " << c.inset;
        EXPECT_EQ(end, c.endOfInk) << c.width << " anchor " << c.anchor << " inset " << c.inset;
        EXPECT_EQ(image.pixelColor(0, 10).alpha(), 255) << "paper at the left edge";
        EXPECT_EQ(image.pixelColor(image.width() - 1, 10).alpha(), 255) << "and the right";
    }
}

TEST(BleedingTape, NoFacesDrawBlankPaperAcrossTheWidth) {
    BleedingTape::Model model = tape(0.5, 0);
    model.faces.clear();
    const QImage image = picture<BleedingTape>(model, {150, 30}, Qt::transparent);
    for (int x = 0; x < image.width(); ++x) {
        // ASSERT stops at the first bad pixel instead of reporting up to 150 of them.
        ASSERT_TRUE(isPaper(image.pixelColor(x, 15))) << "x " << x;
    }
}

TEST(BleedingTape, TakesAnyWidthAndTheTapesHeight) {
    BleedingTape::Model model = tape(0.5, 10);
    BleedingTape plain(model);
    EXPECT_EQ(plain.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(plain.minimumSizeHint(), QSize(0, 30));
    EXPECT_EQ(plain.sizeHint(), QSize(10 + static_cast<int>(marksWidth), 30));

    model.letterFont = TypeScale::illustration();
    model.letterHeight = 34;
    // The letters add their height to the tape's own: 30 + 34 = 64.
    EXPECT_EQ(BleedingTape(model).sizeHint().height(), 64);
}
