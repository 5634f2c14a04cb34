/*
 * Pins the small values used for video export: format names with their pixel sizes, camera terms
 * handed on as a map from name to number, and equality between export problems.
 */
#include "MorseCore/ExportProblem.h"
#include "MorseCore/StillCamera.h"
#include "MorseCore/VideoFormat.h"

#include <gtest/gtest.h>

using namespace kestrune;

TEST(VideoFormat, ReadsOnlyItsOwnNamesAndKnowsItsSizes) {
    EXPECT_EQ(videoFormatFromRaw("vertical"), VideoFormat::vertical);
    EXPECT_EQ(videoFormatFromRaw("square"), VideoFormat::square);
    EXPECT_EQ(videoFormatFromRaw("portrait"), std::nullopt);
    // Matching is exact, including letter case, and an unmatched name gives no value instead of a
    // default format.
    EXPECT_EQ(videoFormatFromRaw("Square"), std::nullopt);
    EXPECT_EQ(videoFormatFromRaw(""), std::nullopt);
    ASSERT_EQ(allVideoFormats.size(), 2u);
    EXPECT_EQ(allVideoFormats[0], VideoFormat::square);
    EXPECT_EQ(rawValue(VideoFormat::vertical), "vertical");
    EXPECT_EQ(pixelSize(VideoFormat::square), (PixelSize{1080, 1080}));
    EXPECT_EQ(pixelSize(VideoFormat::vertical), (PixelSize{1080, 1920}));
    // The machine keeps the full width of 1080 and leaves height over: 360 pixels in the square
    // format and 840 in the vertical one.
    EXPECT_EQ(machineSize(VideoFormat::square), (PixelSize{1080, 720}));
    EXPECT_EQ(machineSize(VideoFormat::vertical), (PixelSize{1080, 1080}));
}

TEST(StillCamera, HandsOnlyTheTermsThatAreSet) {
    EXPECT_TRUE(StillCamera{}.terms().empty());
    StillCamera dist;
    dist.dist = 2.5;
    // Unset terms are missing from the map, not present as zero.
    EXPECT_EQ(dist.terms(), (std::map<std::string, double>{{"dist", 2.5}}));
    // The last value is 0 and must still appear as lift, because a term counts as set when it
    // holds a value, even zero.
    const StillCamera all{1, 2, 3, 4, 5, 6, 7, 0};
    EXPECT_EQ(all.terms(), (std::map<std::string, double>{{"yaw", 1},
                                                          {"elev", 2},
                                                          {"dist", 3},
                                                          {"tx", 4},
                                                          {"ty", 5},
                                                          {"tz", 6},
                                                          {"shift", 7},
                                                          {"lift", 0}}));
}

TEST(ExportProblem, IsEqualByKindAndText) {
    EXPECT_EQ(ExportProblem::cannotRender(), ExportProblem::cannotRender());
    EXPECT_NE(ExportProblem::cannotRender(), ExportProblem::cancelled());
    EXPECT_EQ(ExportProblem::cannotWrite("The disk is full."),
              ExportProblem::cannotWrite("The disk is full."));
    // The kind is the same on both sides, so only the message makes them differ.
    EXPECT_NE(ExportProblem::cannotWrite("The disk is full."),
              ExportProblem::cannotWrite("The file is locked."));
    EXPECT_NE(ExportProblem::nothingToShare(), ExportProblem::cancelled());
}
