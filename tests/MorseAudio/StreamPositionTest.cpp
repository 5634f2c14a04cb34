#include "MorseAudio/Linux/StreamPosition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using namespace kestrune;

namespace {

constexpr double rate = 48000;
constexpr std::int64_t ms = 1'000'000; // ns

// What plays runs on from the latest report at the stream's rate while the stream plays, and
// stands still while it does not; a change goes a lead past it, and past what the server read.
TEST(StreamPosition, WhatPlaysRunsOnFromTheLatestReport) {
    StreamPosition position(rate);
    EXPECT_FALSE(position.playing(0));
    EXPECT_FALSE(position.earliest(0, 400, 144)) << "nowhere before a report";

    // Read 10 000 frames, 256 of them still in the sink, at 1 s.
    position.reported(10'000, 256, 1000 * ms, true);
    EXPECT_DOUBLE_EQ(*position.playing(1000 * ms), 9744);
    EXPECT_DOUBLE_EQ(*position.playing(1010 * ms), 9744 + 480);
    // A change 400 frames past what plays, which lies beyond what was read...
    EXPECT_DOUBLE_EQ(*position.earliest(1010 * ms, 400, 144), 9744 + 480 + 400);
    // ...and one that would lie before what was read goes past it: a sink that kept more than
    // it asked for (an idle sink's long buffer) has read further than the lead says.
    position.reported(10'000, 4000, 1000 * ms, true);
    EXPECT_DOUBLE_EQ(*position.earliest(1000 * ms, 400, 144), 10'144);

    // A stream that does not play stands still.
    position.reported(20'000, 256, 2000 * ms, false);
    EXPECT_DOUBLE_EQ(*position.playing(2500 * ms), 19'744);
    EXPECT_FALSE(position.running());

    position.forget();
    EXPECT_FALSE(position.playing(2500 * ms));
}

// A sink that holds nothing while its stream plays is catching up after a stall: its report
// lags where it stands a moment later, and the one before, run on, is kept.
TEST(StreamPosition, AReportOfASinkCatchingUpIsPassedOver) {
    StreamPosition position(rate);
    position.reported(48'000, 256, 1000 * ms, true);
    const double before = *position.playing(1300 * ms);
    position.reported(50'000, 0, 1300 * ms, true);
    EXPECT_DOUBLE_EQ(*position.playing(1300 * ms), before);
    // The server was heard all the same, and the next sound report counts.
    EXPECT_FALSE(position.stalled(1300 * ms, 20 * ms));
    position.reported(62'500, 256, 1310 * ms, true);
    EXPECT_DOUBLE_EQ(*position.playing(1310 * ms), 62'244);
    // The first report of a stream, and one that does not play, count whatever the sink holds.
    StreamPosition fresh(rate);
    fresh.reported(0, 0, 0, true);
    EXPECT_DOUBLE_EQ(*fresh.playing(0), 0);
}

// A server whose stream plays asks for data every sink buffer: one not heard from within the
// window is stalled. A stream that does not play owes no word.
TEST(StreamPosition, AServerThatGoesQuietWhileItPlaysIsStalled) {
    struct Case {
        const char* name;
        bool playing;
        std::int64_t heardAt; // ns; -1 when only the report was heard
        std::int64_t now;
        bool stalled;
    };
    const Case cases[] = {
        {"asked for data lately", true, 1010 * ms, 1020 * ms, false},
        {"quiet for longer than the window", true, 1010 * ms, 1031 * ms, true},
        {"only the report, lately", true, -1, 1015 * ms, false},
        {"only the report, long ago", true, -1, 1100 * ms, true},
        {"not playing, quiet for long", false, -1, 5000 * ms, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamPosition position(rate);
        EXPECT_FALSE(position.stalled(c.now, 20 * ms)) << "no report yet: nothing is owed";
        position.reported(10'000, 256, 1000 * ms, c.playing);
        if (c.heardAt >= 0) {
            position.heard(c.heardAt);
        }
        EXPECT_EQ(position.stalled(c.now, 20 * ms), c.stalled);
    }
}

} // namespace
