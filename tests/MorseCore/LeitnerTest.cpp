#include "MorseCore/Leitner.h"

#include "Support/LearnPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace kestrune;

namespace {

TEST(Leitner, MovesABoxAfterAReview) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const struct {
        int box;
        double accuracy;
        int attempts;
        int after;
    } cases[] = {
        {3, 0.95, 1, 3},                     // one attempt is too few
        {3, 0.0, 1, 3},                      // also for falling back
        {3, 0.0, -4, 3},                     //
        {3, 0.9, 2, 4},                      // two attempts are enough; 0.9 promotes
        {3, 0.89, 2, 3},                     //
        {5, 1.0, 4, 5},                      // no box above the last
        {0, 0.9, 2, 2},                      // 0 counts as box 1
        {-7, 0.5, 3, 1},                     //
        {9, 0.8, 3, 5},                      // 9 counts as box 5
        {9, 0.95, 3, 5},                     //
        {4, 0.7, 10, 4},                     // 0.7 holds
        {4, 0.69, 10, 1},                    // below 0.7 falls to box 1
        {2, -1.0, 5, 1},                     //
        {2, infinity, 5, 3}, {2, nan, 5, 2}, // not a number keeps the box
        {0, nan, 5, 1},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(Leitner::box(entry.box, entry.accuracy, entry.attempts), entry.after)
            << "box " << entry.box << ", accuracy " << entry.accuracy << ", attempts "
            << entry.attempts;
    }
}

TEST(Leitner, DueDaysFollowTheIntervals) {
    const Day start = Day::fromDate(2024, 2, 27);
    const struct {
        int box;
        const char* due;
    } cases[] = {
        {-1, "2024-02-28"}, {0, "2024-02-28"}, {1, "2024-02-28"}, {2, "2024-02-29"},
        {3, "2024-03-02"},  {4, "2024-03-06"}, {5, "2024-03-14"}, {9, "2024-03-14"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(Leitner::due(start, entry.box).description(), QString::fromLatin1(entry.due))
            << "box " << entry.box;
    }
}

// One glyph's reviews over a month: each day on which it is due it is reviewed with the next
// scripted result (perfect once the script runs out), and moves box and due day by the rule.
QStringList simulateMonth(const std::vector<std::pair<double, int>>& results) {
    const Day first = Day::fromDate(2024, 2, 15);
    int box = 1;
    Day due = first;
    std::size_t next = 0;
    QStringList log;
    for (Day today = first; today <= first.adding(30); today = today.adding(1)) {
        if (due > today) {
            continue;
        }
        const auto [accuracy, attempts] =
            next < results.size() ? results[next] : std::pair<double, int>{1.0, 4};
        ++next;
        box = Leitner::box(box, accuracy, attempts);
        due = Leitner::due(today, box);
        log.append(today.description() + QStringLiteral(" box ") + QString::number(box) +
                   QStringLiteral(" due ") + due.description());
    }
    return log;
}

TEST(Leitner, AMonthOfPerfectReviewsClimbsToTheLastBox) {
    EXPECT_EQ(simulateMonth({}), (QStringList{
                                     "2024-02-15 box 2 due 2024-02-17",
                                     "2024-02-17 box 3 due 2024-02-21",
                                     "2024-02-21 box 4 due 2024-02-29",
                                     "2024-02-29 box 5 due 2024-03-16",
                                     "2024-03-16 box 5 due 2024-04-01",
                                 }));
}

TEST(Leitner, AMonthWithSlipsFallsBackAndClimbsAgain) {
    EXPECT_EQ(simulateMonth({{1.0, 3}, {0.9, 10}, {0.5, 4}, {0.8, 5}, {1.0, 1}, {0.95, 3}}),
              (QStringList{
                  "2024-02-15 box 2 due 2024-02-17",
                  "2024-02-17 box 3 due 2024-02-21",
                  "2024-02-21 box 1 due 2024-02-22", // fell back
                  "2024-02-22 box 1 due 2024-02-23", // held
                  "2024-02-23 box 1 due 2024-02-24", // one attempt counts for nothing
                  "2024-02-24 box 2 due 2024-02-26",
                  "2024-02-26 box 3 due 2024-03-01",
                  "2024-03-01 box 4 due 2024-03-09",
                  "2024-03-09 box 5 due 2024-03-25",
              }));
}

} // namespace
