#include "MorseAudio/Linux/StreamLength.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kestrune;

namespace {

// One thing the output meets, at a time in seconds, and the length it then asks for (0: it asks
// for nothing new).
struct Step {
    enum class Kind { restart, underflow, underflowResting, calm };
    Kind kind;
    double at;
    std::uint32_t asks;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

using K = Step::Kind;

} // namespace

// The queue grows by doubling on each underflow of a playing stream, up to its cap, and not on
// the empty queue that a start or a rest leaves behind; a machine calm for
// 30 s gets the shorter queue back a step at a time.
TEST(StreamLengthTest, GrowsOnEachUnderflowOfAPlayingStreamUpToTheCapAndShortensWhenCalm) {
    const std::vector<Case> cases{
        {"each underflow doubles the length up to 2 s, and no further",
         {{K::underflow, 1.0, 49152},
          {K::underflow, 1.5, 98304},
          {K::underflow, 2.0, 0},
          {K::underflow, 2.5, 0}}},
        {"the server waiting for its prebuffer after a start is not a late write",
         {{K::restart, 1.0, 0},
          {K::underflow, 1.02, 0},
          {K::underflow, 1.05, 0},
          {K::underflow, 1.2, 49152},
          {K::restart, 5.0, 0},
          {K::underflow, 5.0, 0},
          {K::underflow, 5.3, 98304}}},
        {"a resting output keeps its long queue of its own",
         {{K::underflowResting, 1.0, 0},
          {K::underflowResting, 2.0, 0},
          {K::underflow, 3.0, 49152}}},
        {"a calm machine shortens the queue a step every 30 s, down to the first length",
         {{K::calm, 100.0, 0},
          {K::underflow, 101.0, 49152},
          {K::underflow, 101.5, 98304},
          {K::calm, 120.0, 0},
          {K::calm, 131.5, 49152},
          {K::calm, 150.0, 0},
          {K::calm, 161.5, 24576},
          {K::calm, 200.0, 0}}},
        {"at the cap, a queue that keeps running dry is not calm",
         {{K::underflow, 1.0, 49152},
          {K::underflow, 2.0, 98304},
          {K::underflow, 20.0, 0},
          {K::calm, 45.0, 0},
          {K::calm, 50.5, 49152}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamLength length;
        EXPECT_EQ(length.frames(), StreamLength::firstFrames);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at);
            const std::uint32_t before = length.frames();
            bool asked = false;
            switch (step.kind) {
            case K::restart:
                length.restarted(step.at);
                break;
            case K::underflow:
                asked = length.underflowed(step.at, false);
                break;
            case K::underflowResting:
                asked = length.underflowed(step.at, true);
                break;
            case K::calm:
                asked = length.calm(step.at);
                break;
            }
            EXPECT_EQ(asked, step.asks != 0);
            EXPECT_EQ(length.frames(), step.asks != 0 ? step.asks : before);
        }
    }
}
