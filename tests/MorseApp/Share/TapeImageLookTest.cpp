/*
 * Pins the measures that `geometry` works out for each look: the points per centimetre `u`, the
 * canvas, and the places of machine, block and signature. Nothing is drawn; rows are made up from
 * an inked length alone. Lengths of tape are in centimetres and multiply by `u` to give points,
 * and a row is 1.7 `u` high, so 68 at 40. Most values are compared exactly, so a change in
 * rounding shows up too.
 */
#include "MorseApp/Share/ShareCanvas.h"
#include "MorseApp/Share/TapeImageDrawing.h"
#include "MorseApp/Share/TapeImageLook.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrune {
namespace {

using namespace TapeImageLooks;

// A row whose paper is inked to `inked` cm: one mark ending 1.2 cm before.
TapeRow row(double inked) {
    TapeRow r;
    // The paper is at least 24 cm long even when little of it is inked, so a measure taken from
    // the paper instead of the ink shows in the tests.
    r.lengthCm = std::max(inked, 24.0);
    // For 5 cm the mark runs from 1.2 to 3.8. The lower bound keeps its end from falling before
    // its start when `inked` is under 2.4.
    r.marks = {{1.2, std::max(inked - 1.2, 1.2)}};
    return r;
}

std::vector<TapeRow> rows(int count, double inked) {
    return std::vector<TapeRow>(static_cast<std::size_t>(count), row(inked));
}

TEST(TapeImageLook, RawValuesReadBackAndNothingElseIsALook) {
    for (TapeImageLook look : allTapeImageLooks) {
        EXPECT_EQ(tapeImageLookFromRaw(rawValue(look)), look);
    }
    EXPECT_EQ(tapeImageLookFromRaw("sweep"), std::nullopt);
    EXPECT_EQ(tapeImageLookFromRaw(""), std::nullopt);
}

TEST(TapeImageLook, MachineDrawsShortWordsLargerUpTo80PointsPerCm) {
    struct Case {
        double inked;
        qreal u;
        qreal gap;
    };
    // The values fit 520 / inked, rounded and held within 40…80: 5 cm would give 104 and gets 80,
    // 10 cm gives 52, and 30 cm would give 17 and gets 40. The gap fits 0.65 `u`, so 52 gives 34.
    for (const Case& c : {Case{5, 80, 52}, Case{10, 52, 34}, Case{12.9, 40, 26}, Case{13, 40, 26},
                          Case{30, 40, 26}}) {
        const Geometry g = geometry(TapeImageLook::machine, {row(c.inked)}, std::nullopt);
        EXPECT_EQ(g.u, c.u) << c.inked;
        EXPECT_EQ(g.gap, c.gap) << c.inked;
    }
    EXPECT_EQ(geometry(TapeImageLook::machine, {}, std::nullopt).u, 80);
}

TEST(TapeImageLook, MachineStillStays2400WideAtTheLeftOfAWiderCanvas) {
    const Geometry g = geometry(TapeImageLook::machine, {row(60)}, std::nullopt); // 2400 wide
    EXPECT_EQ(g.canvas.width(), 2400 + 192);
    ASSERT_TRUE(g.machine);
    EXPECT_EQ(*g.machine, QRectF(0, 0, 2400, 1440));
    // With no paper length passed in, 12.5 cm is used.
    EXPECT_EQ(g.paperCm, 12.5);
    EXPECT_EQ(g.framing, Framing::hero);
    ASSERT_TRUE(g.camera);
    EXPECT_EQ(g.camera->yaw, 58);
    EXPECT_EQ(g.camera->tz, -0.6);

    // 20 cm at 40 is only 800 points, so the canvas keeps its least width of 1440, and the still
    // its height of 0.6 of the width.
    const Geometry narrow = geometry(TapeImageLook::machine, {row(20)}, 7.75);
    EXPECT_EQ(narrow.canvas.width(), 1440);
    EXPECT_EQ(*narrow.machine, QRectF(0, 0, 1440, 864));
    // 864 × 0.662 + 30 is 601.97, so the block starts at 602, the canvas is 830 high and the
    // signature sits at 742.
    EXPECT_EQ(narrow.block.y(), std::round(864 * machinePaperEnd(7.75) + 30));
    EXPECT_EQ(narrow.canvas.height(), narrow.block.y() + 68 + 160);
    EXPECT_EQ(narrow.signature, QPointF(720, narrow.block.y() + 68 + 72));
}

TEST(TapeImageLook, MachinePaperEndFollowsItsTable) {
    // 4.3 and 12.5 cm are the ends of the range: 1 and 40 lie beyond them and get the same values
    // as the ends.
    EXPECT_NEAR(machinePaperEnd(4.3), 0.585, 1e-12);
    EXPECT_NEAR(machinePaperEnd(1), 0.585, 1e-12);
    EXPECT_NEAR(machinePaperEnd(12.5), 0.862, 1e-12);
    EXPECT_NEAR(machinePaperEnd(40), 0.862, 1e-12);
    EXPECT_NEAR(machinePaperEnd(7.75), 0.662, 1e-12);
    EXPECT_NEAR(machinePaperEnd(5.5), 0.594, 1e-12);
}

TEST(TapeImageLook, SquareIs1440SquareUntilTheRowsNeedMore) {
    const Geometry small = geometry(TapeImageLook::square, {row(10)}, std::nullopt);
    EXPECT_EQ(small.canvas, QSizeF(1440, 1440));
    EXPECT_EQ(small.u, 56);
    const qreal bh = 56 * 1.7;
    EXPECT_EQ(*small.machine, QRectF(0, 0, 1440, 1304 - bh));

    // At 20 points per centimetre a row is 34 high, so thirty rows take 1020 even without gaps;
    // with the machine's 560 that is more than 1440, and the canvas has to grow.
    const Geometry tall = geometry(TapeImageLook::square, rows(30, 24), std::nullopt);
    EXPECT_EQ(tall.u, 20);
    EXPECT_EQ(tall.machine->height(), 560);
    EXPECT_GT(tall.canvas.height(), 1440);
}

TEST(TapeImageLook, HoldIsAlwaysTheSameCanvasWithoutRows) {
    // No rows and twelve long ones must give the same result, as this look does not depend on the
    // tape's length.
    for (const auto& r : {std::vector<TapeRow>{}, rows(12, 40)}) {
        const Geometry g = geometry(TapeImageLook::hold, r, std::nullopt);
        EXPECT_EQ(g.canvas, QSizeF(1600, 1120));
        EXPECT_EQ(*g.machine, QRectF(0, 0, 1600, 1000));
        EXPECT_EQ(g.framing, Framing::tape);
        EXPECT_EQ(g.signature, QPointF(800, 1040));
    }
}

TEST(TapeImageLook, WordShrinksWithManyRowsButNeverBelow40) {
    EXPECT_EQ(geometry(TapeImageLook::word, {row(5)}, std::nullopt).u, 120);
    // 20 cm × 60 fills 1200 points, while 5 cm stops at 120 per centimetre instead of 240.
    EXPECT_EQ(geometry(TapeImageLook::word, {row(20)}, std::nullopt).u, 60);
    EXPECT_EQ(geometry(TapeImageLook::word, rows(40, 24), std::nullopt).u, 40);
    EXPECT_EQ(geometry(TapeImageLook::word, {}, std::nullopt).canvas, QSizeF(1440, 1080));
}

TEST(TapeImageLook, PaperAndGlassPlaceTheirBlocks) {
    const Geometry paper = geometry(TapeImageLook::paper, {row(24)}, std::nullopt);
    EXPECT_EQ(paper.canvas, QSizeF(1200, std::ceil(1200 / 1.91)));
    // The canvas is 629 high, so the block starts at 145.5 + 120, rounded to 266. Its 960 points
    // of ink leave 120 on either side of 1200.
    EXPECT_EQ(paper.block, QPointF(120, std::round((paper.canvas.height() - 270 - 68) / 2 + 120)));
    EXPECT_FALSE(paper.machine);
    EXPECT_FALSE(paper.camera);

    const Geometry glass = geometry(TapeImageLook::glass, rows(2, 24), std::nullopt);
    ASSERT_TRUE(glass.panel);
    // In numbers, the panel starts at (200, 530) and is 1040 × 242: two rows, one gap of 26 and 40
    // of padding on each side. The canvas then ends at 772 + 112 = 884.
    EXPECT_EQ(*glass.panel,
              QRectF(std::round((1440 - 960) / 2.0 - 40), 720 - 190, 960 + 80, 68 * 2 + 26 + 80));
    EXPECT_EQ(glass.block, glass.panel->topLeft() + QPointF(40, 40));
    EXPECT_EQ(glass.canvas.height(), glass.panel->bottom() + 112);
}

TEST(TapeImageLook, BlocksAreAsWideAsTheLongestInkedRow) {
    EXPECT_EQ(ShareCanvas::block({}, 40, 36), QSizeF(0, 0));
    EXPECT_EQ(ShareCanvas::block({row(30)}, 40, 36), QSizeF(1200, 68)); // no gap for one row
    EXPECT_EQ(ShareCanvas::block({row(30), row(10)}, 40, 36), QSizeF(1200, 68 * 2 + 36));
}

TEST(TapeImageLook, StripSizes) {
    EXPECT_EQ(TapeImageDrawing::size({}, 40), QSizeF(640, 140));
    TapeRow twelve;
    twelve.lengthCm = 12;
    // 12 cm takes 480 points, which with the 96 added at the sides is still under the least width
    // of 640. The height is the empty strip's 140 plus one row of 68.
    EXPECT_EQ(TapeImageDrawing::size({twelve}, 40), QSizeF(640, 208));
    TapeRow long_;
    long_.lengthCm = 30;
    // These rows have no marks, so the width comes from the paper's length: 30 × 40 + 96. The 28
    // is the gap that a second row adds.
    EXPECT_EQ(TapeImageDrawing::size({long_, long_}, 40), QSizeF(1296, 68 * 2 + 96 + 28 + 44));
    EXPECT_EQ(geometry(TapeImageLook::strip, {twelve}, std::nullopt).canvas, QSizeF(640, 208));
}

} // namespace
} // namespace kestrune
