/*
 * Checks a lamp level that rises and falls in equal steps: against fixed reference numbers, by
 * walking from step to step, and by refusing parameters out of range.
 */
#include "MorseMachine/LampBreath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrune;

namespace {

// The page's own answers (web/src/state.js) for the same moments: the host must step the breath
// where the page would.
struct Moment {
    double t;
    double stepAfter;
    double level;
};

} // namespace

TEST(LampBreath, StepsAndLevelsAreThePagesOwn) {
    const LampBreath breath;
    for (const Moment& m :
         {Moment{0, 0.56221299288258297, 0.2},
          Moment{0.3, 0.56221299288258297, 0.20891280188878228},
          Moment{2.1, 2.6622129928825831, 0.38}, Moment{421.7, 422.1, 0.3643614896884308},
          Moment{-3, -2.9228357592642755, 0.31002688405606832},
          Moment{4.2, 4.7622129928825832, 0.2}}) {
        EXPECT_NEAR(breath.stepAfter(m.t), m.stepAfter, 1e-9) << m.t;
        EXPECT_NEAR(breath.levelAt(m.t), m.level, 1e-12) << m.t;
    }
}

// The first stepAfter puts t on a step's edge, so each later difference is a whole share. The gaps
// differ because the level follows a cosine: about 0.56 s beside the turning points and 0.23 s
// midway, hence the bounds 0.2 and 0.6.
TEST(LampBreath, EachStepMovesTheLampByOneShareOfItsSwing) {
    const LampBreath breath;
    const double share = (breath.high - breath.low) / breath.steps;
    double t = breath.stepAfter(17.3);
    for (int i = 0; i < 60; ++i) {
        const double next = breath.stepAfter(t);
        ASSERT_GT(next - t, 0.2);
        ASSERT_LT(next - t, 0.6);
        EXPECT_NEAR(std::abs(breath.levelAt(next) - breath.levelAt(t)), share, 1e-9) << t;
        t = next;
    }
}

TEST(LampBreath, OnlyABreathWithinBoundsIsValid) {
    EXPECT_TRUE(LampBreath{}.isValid());
    // Each entry breaks one rule while its other fields stay acceptable, so a failure points at a
    // single check.
    for (const LampBreath& bad :
         {LampBreath{0.4, 0.3, 4.2, 6}, LampBreath{-0.1, 0.3, 4.2, 6}, LampBreath{0.2, 1.2, 4.2, 6},
          LampBreath{0.2, 0.38, 0, 6}, LampBreath{0.2, 0.38, NAN, 6}, LampBreath{0.2, 0.38, 4.2, 0},
          LampBreath{0.2, 0.38, 4.2, 61}, LampBreath{0.2, INFINITY, 4.2, 6}}) {
        EXPECT_FALSE(bad.isValid())
            << bad.low << ' ' << bad.high << ' ' << bad.period << ' ' << bad.steps;
    }
}
