#include "MorseCore/TapeLayout.h"
#include "Support/CorePrinters.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace kestrune;

namespace kestrune {

void PrintTo(const TapeLayout& layout, std::ostream* os) {
    *os << "width " << layout.width << ", spans";
    for (const TapeLayout::Span& slot : layout.spans) {
        *os << " [" << slot.start << ", " << slot.end << ']';
    }
    *os << ", marks";
    for (const auto& row : layout.marks) {
        *os << " {";
        for (const TapeLayout::Mark& mark : row) {
            *os << ' ' << rawValue(mark.symbol) << '@' << mark.x << '+' << mark.width;
        }
        *os << " }";
    }
}

} // namespace kestrune

namespace {

using enum MorseSymbol;
using Mark = TapeLayout::Mark;
using Span = TapeLayout::Span;

struct LayoutCase {
    std::string name;
    std::vector<MorseCode> codes;
    double unit;
    double minSlot;
    double gapUnits;
    std::vector<Span> spans;
    std::vector<std::vector<Mark>> marks;
    double width;
};

class TapeLayoutCases : public ::testing::TestWithParam<LayoutCase> {};

} // namespace

TEST_P(TapeLayoutCases, PlacesSlotsAndMarks) {
    const LayoutCase& c = GetParam();
    const TapeLayout layout(c.codes, c.unit, c.minSlot, c.gapUnits);
    EXPECT_EQ(layout.spans, c.spans);
    EXPECT_EQ(layout.marks, c.marks);
    EXPECT_DOUBLE_EQ(layout.width, c.width);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, TapeLayoutCases,
    ::testing::Values(
        LayoutCase{"NoCharacters", {}, 2, 0, 3, {}, {}, 0},
        // A (dit dah) is 5 units, N starts after 3 units of gap.
        LayoutCase{"AThenN",
                   {{dit, dah}, {dah, dit}},
                   2,
                   0,
                   3,
                   {{0, 10}, {16, 26}},
                   {{{0, 2, dit}, {4, 6, dah}}, {{16, 6, dah}, {24, 2, dit}}},
                   26},
        // A narrow character is centred in its minimum slot.
        LayoutCase{"DitCentredInMinSlot", {{dit}}, 4, 20, 3, {{0, 20}}, {{{8, 4, dit}}}, 20},
        // The gap runs from slot end to slot start, so wide spans leave more paper between.
        LayoutCase{"GapFromSlotEnd",
                   {{dit}, {dit}},
                   4,
                   20,
                   3,
                   {{0, 20}, {32, 52}},
                   {{{8, 4, dit}}, {{40, 4, dit}}},
                   52},
        // A natural width equal to the minimum slot fills it exactly.
        LayoutCase{"NaturalEqualsMinSlot", {{dah}}, 2, 6, 3, {{0, 6}}, {{{0, 6, dah}}}, 6},
        LayoutCase{
            "WiderThanMinSlot", {{dah, dah}}, 1, 4, 3, {{0, 7}}, {{{0, 3, dah}, {4, 3, dah}}}, 7},
        // An empty code takes a minimum slot and has no marks.
        LayoutCase{
            "EmptyCode", {{}, {dit}}, 2, 10, 1, {{0, 10}, {12, 22}}, {{}, {{16, 2, dit}}}, 22},
        LayoutCase{"EmptyCodeWithoutMinSlot", {{}}, 2, 0, 3, {{0, 0}}, {{}}, 0}),
    [](const auto& info) { return info.param.name; });

TEST(TapeLayout, EqualityComparesSlotsMarksAndWidth) {
    const TapeLayout a({{dit, dah}}, 2, 0, 3);
    EXPECT_EQ(a, TapeLayout({{dit, dah}}, 2, 0, 3));
    EXPECT_NE(a, TapeLayout({{dah, dit}}, 2, 0, 3));  // same width, other marks
    EXPECT_NE(a, TapeLayout({{dit, dah}}, 2, 12, 3)); // same marks' sizes, other slot
    EXPECT_NE(TapeLayout(), a);
    EXPECT_EQ(TapeLayout(), TapeLayout({}, 5, 5, 5));
}
