#include "MorseMachine/Export/MachineStill.h"

#include <gtest/gtest.h>

using namespace kestrune;

namespace {

using C = MachineCommand;

SessionTape::Paper paperOf(std::vector<SessionTape::PaperSpan> marks,
                           std::vector<TapeGlyph> glyphs = {}) {
    return {std::move(marks), std::move(glyphs)};
}

} // namespace

TEST(MachineStill, SetsUpEmptyPaperAtRest) {
    const SessionTape::Paper empty;
    EXPECT_EQ(
        MachineStill::commands(empty, Framing::tape),
        (std::vector<C>{C::makeClearTape(), C::makeRelease(), C::makeLight(C::LightMode::breathe),
                        C::makeFraming(Framing::tape), C::makeFeed(0, 0)}));
    EXPECT_EQ(MachineStill::head(empty), 0);
    EXPECT_EQ(MachineStill::cut(empty, {}, {}, 12.5, 0.3), 12.5);
}

TEST(MachineStill, PutsTheMarksThenTheLettersOnPaperThatStands) {
    const auto one = paperOf({{1.25, 1.71}}, {{"E", 1.48}});
    EXPECT_DOUBLE_EQ(MachineStill::head(one), 6.2975);
    EXPECT_EQ(
        MachineStill::commands(one, Framing::hero),
        (std::vector<C>{C::makeClearTape(), C::makeRelease(), C::makeLight(C::LightMode::breathe),
                        C::makeFraming(Framing::hero), C::makeMarkStart(1.25), C::makeMarkEnd(1.71),
                        C::makeGlyph("E", 1.48), C::makeFeed(1.71 + 4.5875, 0)}));
    // The gap before the first mark is open-ended, so the whole paper shows.
    EXPECT_EQ(MachineStill::cut(one, {0}, {}, 12.5, 0.3), 12.5);
}

TEST(MachineStill, LeavesOutWhatTheMachineNoLongerHolds) {
    // The head stands at 100.5875: paper ending before 40.5875 is gone.
    const auto long_ = paperOf({{10, 40}, {40, 40.6}, {90, 96}}, {{"A", 20}, {"B", 41}, {"C", 93}});
    const auto commands = MachineStill::commands(long_, Framing::tape);
    EXPECT_EQ(
        commands,
        (std::vector<C>{C::makeClearTape(), C::makeRelease(), C::makeLight(C::LightMode::breathe),
                        C::makeFraming(Framing::tape), C::makeMarkStart(40), C::makeMarkEnd(40.6),
                        C::makeMarkStart(90), C::makeMarkEnd(96), C::makeGlyph("B", 41),
                        C::makeGlyph("C", 93), C::makeFeed(100.5875, 0)}));
}

TEST(MachineStill, CutsBetweenWordsRatherThanLetters) {
    // head = 20 + 4.5875 = 24.5875. Marks: [2,3] [4,5] [10,11] [16,20].
    const auto paper = paperOf({{2, 3}, {4, 5}, {10, 11}, {16, 20}});
    // Letter gap 1 (5-4.. wide 1 cm) near 20.5875..., word gap before mark 2 (5..10, 5 cm wide),
    // letter gap before mark 3 (11..16, 5 cm wide and nearer).
    const double cut = MachineStill::cut(paper, {1, 3}, {2}, 21, 0.3);
    // The word gap runs from 24.5875 - 10 = 14.5875 to 24.5875 - 5 = 19.5875: its middle.
    EXPECT_DOUBLE_EQ(cut, (14.5875 + 19.5875) / 2);
    // Without the word start the farthest letter gap within reach wins.
    EXPECT_DOUBLE_EQ(MachineStill::cut(paper, {1, 2, 3}, {}, 21, 0.3),
                     std::clamp((24.5875 - 4 + 24.5875 - 3) / 2, 24.5875 - 4 + 0.3, 21.0));
}

TEST(MachineStill, KeepsClearOfTheLastMarkWhenNothingFits) {
    const auto paper = paperOf({{1, 2}, {3, 4}});
    // farthest under tail + clear (4.8875): no gap is usable.
    EXPECT_DOUBLE_EQ(MachineStill::cut(paper, {1}, {1}, 4.8, 0.3), 4.2875);
    EXPECT_DOUBLE_EQ(MachineStill::cut(paper, {1}, {1}, 4.8, 3.5), 4.75);
}

TEST(MachineStill, KeepsHalfANarrowGapFromEachSide) {
    // A gap of 0.2 cm keeps 0.1 from each mark, not the whole clear.
    const auto paper = paperOf({{0, 1}, {1.2, 2}});
    const double head = 2 + 4.5875;
    const double cut = MachineStill::cut(paper, {1}, {1}, 6.0, 0.3);
    EXPECT_DOUBLE_EQ(cut, (head - 1.2 + head - 1) / 2);
}

TEST(MachineStill, CutsATapeAtItsOwnLettersAndWords) {
    SessionTape tape;
    tape.marks = {{0, 0.2, true}, {0.4, 0.2, true}, {2, 0.2, true}};
    tape.letters = {{"A", 0, 2, false}, {"T", 2, 1, false}};
    tape.wordStarts = {2};
    const auto paper = tape.paper();
    ASSERT_EQ(paper.marks.size(), 3u);
    EXPECT_DOUBLE_EQ(MachineStill::cut(tape, paper, 6.0),
                     MachineStill::cut(paper, {0, 2}, {2}, 6.0, 0.3));
}
