/*
 * Checks the pill's geometry as plain numbers, without a window. PillLayout::of takes a model and
 * a function that measures text, and answers frames; tape positions are in cm, and the model's
 * feed is the cm now under the print head at the paper's right edge. PillPlacement puts the
 * capsule and its panel on a screen. The last test checks printedPill, which makes a finished
 * model out of text.
 */
#include "MorseApp/TypeAnywhere/Views/PillLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

// A made-up measure of 7 points a character, so that expected frames do not depend on installed
// fonts.
QSizeF labelSize(const QString& text) {
    return QSizeF(7.0 * static_cast<double>(text.size()), 12);
}

PillModel tape(std::vector<PillModel::Mark> marks, std::vector<PillGlyph> glyphs, double feed) {
    PillModel model;
    model.marks = std::move(marks);
    model.glyphs = std::move(glyphs);
    model.feed = feed;
    return model;
}

TEST(PillLayout, WhatShowsFollowsPausedCopiedAndTyped) {
    struct Case {
        std::string name;
        bool paused;
        bool copied;
        std::optional<QString> typed;
        bool pausedShown, copiedShown, tapeShown, typedShown;
        double paper;
    };
    // Paused outranks copied, and copied outranks the tape. Typed text shows beside the tape
    // alone, and just then the paper shrinks from 236 to 100 points.
    const std::vector<Case> cases{
        {"tape", false, false, std::nullopt, false, false, true, false, 236},
        {"tape and typed text", false, false, QStringLiteral("hi"), false, false, true, true, 100},
        {"copied", false, true, QStringLiteral("hi"), false, true, false, false, 236},
        {"paused hides everything else", true, true, QStringLiteral("hi"), true, false, false,
         false, 236},
        {"paused alone", true, false, std::nullopt, true, false, false, false, 236},
    };
    for (const Case& c : cases) {
        // The mark and the label fit on either paper width, so they can be missing below only
        // because the tape is not shown.
        PillModel model = tape({{1, 2}}, {{QStringLiteral("E"), 1.5}}, 3);
        model.paused = c.paused;
        model.copied = c.copied;
        model.typed = c.typed;
        model.current = QStringLiteral(".-");
        const PillLayout layout = PillLayout::of(model, labelSize);
        EXPECT_EQ(layout.pausedShown, c.pausedShown) << c.name;
        EXPECT_EQ(layout.copiedShown, c.copiedShown) << c.name;
        EXPECT_EQ(layout.tapeShown, c.tapeShown) << c.name;
        EXPECT_EQ(layout.typedShown, c.typedShown) << c.name;
        EXPECT_EQ(layout.paperWidth, c.paper) << c.name;
        EXPECT_EQ(layout.marks.empty(), !c.tapeShown) << c.name;
        EXPECT_EQ(layout.labels.empty(), !c.tapeShown) << c.name;
    }
}

TEST(PillLayout, MarksAreCutAtThePaperAndNeverThinnerThanAPoint) {
    // The print head is at the paper's right edge (236), 8 points to the cm; feed 40.
    struct Case {
        std::string name;
        PillModel::Mark mark;
        std::optional<QRectF> frame;
    };
    // A cm lies at x = 236 - (40 - cm) * 8. The mark from 5 to 11 would run from -44 to 4 and is
    // cut to start at 0; the one from 39.5 to 41 would end at 244 and is cut at 236. The last is
    // 0.05 * 8 = 0.4 points wide and is widened to 1.
    const std::vector<Case> cases{
        {"whole", {38, 39}, QRectF(236 - 16, 6, 8, 3)},
        {"partly left of the paper", {5, 11}, QRectF(0, 6, 4, 3)},
        {"wholly left of the paper", {1, 2}, std::nullopt},
        {"still open past the head", {39.5, 41}, QRectF(232, 6, 4, 3)},
        {"narrower than a point", {39, 39.05}, QRectF(228, 6, 1, 3)},
    };
    for (const Case& c : cases) {
        const PillLayout layout = PillLayout::of(tape({c.mark}, {}, 40), labelSize);
        // A mark wholly off the paper is left out, not kept with an empty frame.
        if (!c.frame) {
            EXPECT_TRUE(layout.marks.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(layout.marks.size(), 1u) << c.name;
        // Positions such as 39.05 have no exact binary form, hence the tolerance.
        EXPECT_NEAR(layout.marks[0].frame.left(), c.frame->left(), 1e-9) << c.name;
        EXPECT_NEAR(layout.marks[0].frame.width(), c.frame->width(), 1e-9) << c.name;
        EXPECT_EQ(layout.marks[0].frame.top(), c.frame->top()) << c.name;
        EXPECT_EQ(layout.marks[0].frame.height(), c.frame->height()) << c.name;
        EXPECT_LE(layout.marks[0].cornerWidth, 1.2) << c.name;
        // A radius over half the width would make the two corners overlap: a mark 1 point wide may
        // have 0.5 at most.
        EXPECT_LE(layout.marks[0].cornerWidth, layout.marks[0].frame.width() / 2) << c.name;
    }
}

TEST(PillLayout, LabelsStopAtTheHeadAndHideLeftOfThePaper) {
    // A is centred at 236 - 20 * 8 = 76. MM is 14 wide around 235.2 and would end at 242.2, past
    // the head. E is centred at 0, so half of it would lie off the paper.
    const PillModel model = tape(
        {}, {{QStringLiteral("A"), 20}, {QStringLiteral("MM"), 39.9}, {QStringLiteral("E"), 10.5}},
        40);
    const PillLayout layout = PillLayout::of(model, labelSize);
    // A hidden label keeps its entry, so labels still match the model's glyphs by index.
    ASSERT_EQ(layout.labels.size(), 3u);
    // Centred on its cm, under the marks.
    EXPECT_EQ(layout.labels[0].frame, QRectF(236 - 160 - 3.5, 9.5, 7, 12));
    EXPECT_FALSE(layout.labels[0].hidden);
    // Pushed left so that it ends at the paper's right edge.
    EXPECT_EQ(layout.labels[1].frame.right(), 236);
    EXPECT_FALSE(layout.labels[1].hidden);
    // Its left edge would fall left of the paper.
    EXPECT_LT(layout.labels[2].frame.left(), 0);
    EXPECT_TRUE(layout.labels[2].hidden);
}

TEST(PillLayout, TypedTextKeepsItsLastCharactersBesideAShortPaper) {
    PillModel model = tape({{39, 39.5}}, {}, 40);
    model.typed = QStringLiteral("The quick brown fox jumps over");
    const PillLayout layout = PillLayout::of(model, labelSize);
    // Of 30 characters the last 24 stay, even where that cuts a word.
    EXPECT_EQ(layout.typed, QStringLiteral("ick brown fox jumps over"));
    EXPECT_EQ(layout.typedFrame, QRectF(118, 12, 120, 16));
    // With typed text the head sits at 100, and the mark ended half a cm, 4 points, before it.
    EXPECT_EQ(layout.marks.front().frame.right(), 100 - 4);
}

TEST(PillPlacement, CentredUnderThePanelAndKeptOnTheScreen) {
    struct Case {
        std::string name;
        QRect screen;
        QRect available;
        QRect capsule;
    };
    // Across, the capsule is centred on the screen: 1920 + (1280 - 300) / 2 = 2410, and 350.5
    // becomes 351. On the narrow screen centring would give 100 - 30 = 70, so it starts at the
    // left edge instead. Down, it starts at the top of the available area, unless it would leave
    // the screen: 590 + 40 passes 600, so it moves up to 560.
    const std::vector<Case> cases{
        {"a screen without panels", {0, 0, 1920, 1200}, {0, 0, 1920, 1200}, {810, 0, 300, 40}},
        {"under a top panel", {0, 0, 1920, 1200}, {0, 32, 1920, 1168}, {810, 32, 300, 40}},
        {"a second screen to the right",
         {1920, 0, 1280, 1024},
         {1920, 28, 1280, 996},
         {2410, 28, 300, 40}},
        {"an odd width rounds half away from zero",
         {0, 0, 1001, 800},
         {0, 0, 1001, 800},
         {351, 0, 300, 40}},
        {"a screen narrower than the pill",
         {100, 0, 240, 320},
         {100, 0, 240, 320},
         {100, 0, 300, 40}},
        {"a panel that fills the screen", {0, 0, 800, 600}, {0, 590, 800, 10}, {250, 560, 300, 40}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PillPlacement::capsule(c.screen, c.available), c.capsule) << c.name;
        // The panel is the capsule with 16 points more on each side, 332 by 72 in all.
        EXPECT_EQ(PillPlacement::panel(c.screen, c.available), c.capsule.adjusted(-16, -16, 16, 16))
            << c.name;
    }
}

TEST(PrintedPill, PrintsEachLetterWithItsMarksAndStopsAfterTheRunOn) {
    const PillModel hi = printedPill(QStringLiteral("HI"));
    ASSERT_EQ(hi.marks.size(), 6u);
    ASSERT_EQ(hi.glyphs.size(), 2u);
    EXPECT_EQ(hi.glyphs[0].text, QStringLiteral("H"));
    EXPECT_EQ(hi.glyphs[1].text, QStringLiteral("I"));
    // Each label sits between its first mark's start and its last mark's end.
    EXPECT_DOUBLE_EQ(hi.glyphs[0].cm, (hi.marks[0].start + hi.marks[3].end) / 2);
    EXPECT_DOUBLE_EQ(hi.glyphs[1].cm, (hi.marks[4].start + hi.marks[5].end) / 2);
    // Marks run in time order with a gap between neighbours, across the letter boundary too.
    for (std::size_t i = 1; i < hi.marks.size(); ++i) {
        EXPECT_GT(hi.marks[i].start, hi.marks[i - 1].end);
    }
    // The paper ran on past the last mark for the machine's run-on.
    EXPECT_NEAR(hi.feed - hi.marks.back().end, 4.5875, 1e-6);
    EXPECT_TRUE(hi.current.isEmpty());
    EXPECT_FALSE(hi.paused || hi.copied || hi.typed);

    const PillModel words = printedPill(QStringLiteral("SEE YOU"));
    std::vector<QString> labels;
    for (const PillGlyph& glyph : words.glyphs) {
        labels.push_back(glyph.text);
    }
    // The word space prints no label, and the repeated E keeps both of its own.
    EXPECT_EQ(labels, (std::vector<QString>{"S", "E", "E", "Y", "O", "U"}));
}

} // namespace
} // namespace kestrune
