/*
 * Checks how a TapeLog turns key presses and times into positions on a paper tape. Times are in
 * seconds and positions in centimetres of paper fed. The motor runs while the key is down and for
 * a run-on after the release, so a position follows from the running time and not from the clock
 * alone. Calls have to come in time order, because the log works from the last time it accepted.
 * The tests also cover longer run-ons, the dropping of old paper, clearing, and numbers that are
 * not finite.
 */
#include "MorseCore/TapeLog.h"
#include "Support/CorePrinters.h"
#include "Support/KeyerPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace kestrune;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// A log keyed down at 10 and up at 10.5, with the run-on still going.
TapeLog releasedAt10_5() {
    // Afterwards the feed is 2.3 cm (0.5 s at 4.6 cm/s), the last time is 10.5 and the run-on ends
    // at about 11.4973. Many expected values below build on these numbers.
    TapeLog log;
    log.markStart(10);
    log.markEnd(10.5);
    return log;
}

} // namespace

TEST(TapeLog, StartsEmptyAndStill) {
    const TapeLog log;
    EXPECT_TRUE(log.marks().empty());
    EXPECT_TRUE(log.glyphs().empty());
    EXPECT_EQ(log.feed(), 0);
    EXPECT_FALSE(log.motorRunning());
    // This asks whether there is a time at all. A log that started its clock at 0 would fail here.
    EXPECT_FALSE(log.lastTime());
    EXPECT_FALSE(log.keyDown());
    // Minus infinity lies before every real time, so a log that has had no release never counts as
    // running on.
    EXPECT_EQ(log.runUntil(), -infinity);
    EXPECT_FALSE(log.lastReleaseFeed());
    // The run-on feeds 4.5875 cm. The figure is written out in later tests, so a change to either
    // constant shows up here first.
    EXPECT_NEAR(TapeLog::runOn * TapeLog::speed, 4.5875, 1e-12);
}

// There is no earlier time to measure from, so the first call must not feed 5 s worth of paper.
TEST(TapeLog, TheFirstAdvanceOnlyStartsTheClock) {
    TapeLog log;
    log.advance(5.0);
    EXPECT_EQ(log.lastTime(), 5.0);
    EXPECT_EQ(log.feed(), 0);
    EXPECT_FALSE(log.motorRunning());
    log.advance(9.0);
    EXPECT_EQ(log.feed(), 0) << "no key, no motor";
}

TEST(TapeLog, APressFeedsThePaperAndTheReleaseStartsTheRunOn) {
    TapeLog log;
    // markStart returns the place on the paper where the mark begins.
    EXPECT_EQ(log.markStart(10), 0);
    EXPECT_EQ(log.marks(), (std::vector<TapeMark>{{0, std::nullopt}}));
    EXPECT_TRUE(log.motorRunning() && log.keyDown());

    EXPECT_NEAR(log.markEnd(10.5), 2.3, 1e-12);
    ASSERT_EQ(log.marks().size(), 1u);
    EXPECT_EQ(log.marks()[0].start, 0);
    EXPECT_NEAR(*log.marks()[0].end, 2.3, 1e-12);
    // 4.5875 cm at 4.6 cm/s takes 0.9973 s, counted from the release at 10.5.
    EXPECT_NEAR(log.runUntil(), 11.4973, 1e-4);
    EXPECT_NEAR(*log.lastReleaseFeed(), 2.3, 1e-12);
    EXPECT_TRUE(log.motorRunning());
    EXPECT_FALSE(log.keyDown());
}

TEST(TapeLog, TheMotorStopsAtTheEndOfTheRunOn) {
    struct Case {
        double to;
        double feed;
        bool running;
    };
    // By 12 and by 100 the run-on is over, so both end at the same 6.8875 cm. At 11 only 0.5 s of
    // it has passed, which adds 2.3 cm.
    for (const Case& c : {Case{12, 2.3 + 4.5875, false}, Case{11, 2.3 + 2.3, true},
                          Case{100, 2.3 + 4.5875, false}}) {
        SCOPED_TRACE(c.to);
        TapeLog log = releasedAt10_5();
        log.advance(c.to);
        EXPECT_NEAR(log.feed(), c.feed, 1e-9);
        EXPECT_EQ(log.motorRunning(), c.running);
        // The clock moves on to the given time even when the motor stopped on the way. Otherwise
        // the idle time would be fed at the next press.
        EXPECT_EQ(log.lastTime(), c.to);
    }
}

TEST(TapeLog, APauseLeavesOnlyTheRunOnOnThePaper) {
    TapeLog log = releasedAt10_5();
    EXPECT_NEAR(log.markStart(11.0), 4.6, 1e-9);
    log.markEnd(11.2);
    // After a long silence the next mark follows the run-on, not the time.
    log.markStart(60);
    ASSERT_EQ(log.marks().size(), 3u);
    EXPECT_NEAR(log.marks()[1].start - *log.marks()[0].end, 2.3, 1e-9);
    // The second mark starts at 4.6 cm and lasts 0.2 s, which is 0.92 cm.
    EXPECT_NEAR(*log.marks()[1].end, 4.6 + 0.92, 1e-9);
    // The run-on ended near 12.2, so the wait until 60 adds no more than its 4.5875 cm.
    EXPECT_NEAR(log.marks()[2].start - *log.marks()[1].end, 4.5875, 1e-9);
}

TEST(TapeLog, AReleaseWithNoOpenMarkStillStartsARunOn) {
    TapeLog log = releasedAt10_5();
    const std::vector<TapeMark> before = log.marks();
    // The first release already closed the only mark. This one must neither move that end nor add
    // a mark.
    const double feed = log.markEnd(20);
    EXPECT_EQ(log.marks(), before);
    EXPECT_EQ(log.lastReleaseFeed(), feed);
    EXPECT_DOUBLE_EQ(log.runUntil(), 20 + TapeLog::runOn);
    EXPECT_TRUE(log.motorRunning());
}

TEST(TapeLog, AReleaseClosesTheNewestOpenMark) {
    TapeLog log;
    log.markStart(0);
    log.markStart(1); // a second keyer's press, before the first let go
    log.markEnd(2);
    ASSERT_EQ(log.marks().size(), 2u);
    EXPECT_FALSE(log.marks()[0].end);
    // 2 s of running at 4.6 cm/s. The first mark stays open.
    EXPECT_NEAR(*log.marks()[1].end, 9.2, 1e-9);
}

TEST(TapeLog, TimeNeverRunsBackwards) {
    TapeLog log = releasedAt10_5();
    log.advance(11);
    const double feed = log.feed();
    // An earlier time is dropped and the clock stays at 11. Setting it back would feed the 0.2 s
    // up to 11 twice.
    log.advance(10.8);
    EXPECT_EQ(log.feed(), feed);
    EXPECT_EQ(log.lastTime(), 11);
    EXPECT_TRUE(log.motorRunning());
}

// The distance given to extendRun counts from the feed at the last release, and the second
// argument is the present time. The end moves only if the paper still has to go further than the
// run-on takes it.
TEST(TapeLog, ExtendRunKeepsTheMotorGoingUntilThePaperIsClear) {
    {
        SCOPED_TRACE("right after a release");
        TapeLog log = releasedAt10_5();
        const double released = *log.lastReleaseFeed();
        log.extendRun(10, 10.5);
        // No paper has run since the release, so all 10 cm remain: 10 / 4.6 = 2.1739 s.
        EXPECT_NEAR(log.runUntil(), 10.5 + 2.1739, 1e-4);
        EXPECT_TRUE(log.motorRunning());
        log.advance(30);
        EXPECT_NEAR(log.feed(), released + 10, 1e-9);
        EXPECT_FALSE(log.motorRunning());
    }
    {
        SCOPED_TRACE("part of the way already run");
        TapeLog log = releasedAt10_5();
        log.extendRun(10, 11);
        // By 11 the paper has moved 2.3 cm, leaving 7.7 cm. The end is the same moment as in the
        // block above, about 12.674.
        EXPECT_NEAR(log.runUntil(), 11 + (10 - 2.3) / 4.6, 1e-9);
    }
    {
        SCOPED_TRACE("shorter than the run-on: only ever lengthens");
        TapeLog log = releasedAt10_5();
        log.extendRun(3, 10.5);
        // 3 cm would take just 0.65 s, less than the 0.9973 s already granted.
        EXPECT_DOUBLE_EQ(log.runUntil(), 10.5 + TapeLog::runOn);
    }
    {
        SCOPED_TRACE("the paper has already moved that far");
        TapeLog log = releasedAt10_5();
        log.advance(20);
        // The run-on has fed exactly this distance, so nothing remains and a stopped motor must
        // not start again.
        log.extendRun(4.5875, 20);
        EXPECT_DOUBLE_EQ(log.runUntil(), 10.5 + TapeLog::runOn);
        EXPECT_FALSE(log.motorRunning());
    }
    {
        SCOPED_TRACE("the key is down");
        TapeLog log = releasedAt10_5();
        log.markStart(11);
        log.extendRun(50, 11.5);
        EXPECT_DOUBLE_EQ(log.runUntil(), 10.5 + TapeLog::runOn);
    }
    {
        SCOPED_TRACE("never released");
        TapeLog log;
        log.advance(1);
        log.extendRun(50, 2);
        // Without a release there is no place on the paper to measure the 50 cm from.
        EXPECT_EQ(log.runUntil(), -infinity);
        EXPECT_FALSE(log.motorRunning());
    }
}

TEST(TapeLog, OldPaperIsDroppedButAnOpenMarkIsKept) {
    TapeLog log;
    log.markStart(0); // stays open
    log.markStart(1); // closed at 9.2 cm
    log.markEnd(2);
    log.markStart(3); // kept: ends near the feed
    log.addGlyph("A", 4, 6);
    log.addGlyph("B", 9, 11);
    // Key down until the paper stands 60.01 cm past the closed mark's end, then release.
    const double until = 3 + (9.2 + 60.01 - log.feed()) / TapeLog::speed;
    log.advance(until - 0.01); // 59.964 cm behind
    EXPECT_EQ(log.marks().size(), 3u) << "not yet 60 cm behind";
    log.markEnd(until);
    ASSERT_EQ(log.marks().size(), 2u);
    EXPECT_FALSE(log.marks()[0].end);
    EXPECT_TRUE(log.marks()[1].end);
    // At 69.21 cm, A at 5 cm is more than 60 cm behind and goes, while B at 10 cm is 59.21 cm
    // behind and stays.
    EXPECT_EQ(log.glyphs(), (std::vector<TapeGlyph>{{"B", 10}}));

    log.advance(10'000);
    log.markStart(10'001);
    // 99 s with the key down feeds over 455 cm, which pushes the older closed mark and the letter
    // B out. The open mark and the new one are left.
    log.markEnd(10'100);
    EXPECT_EQ(log.marks().size(), 2u) << "the open mark is never dropped";
    EXPECT_FALSE(log.marks()[0].end);
    EXPECT_TRUE(log.glyphs().empty());
}

TEST(TapeLog, ALetterIsPrintedAtTheCentreOfItsSpan) {
    TapeLog log;
    log.addGlyph("A", 3, 5);
    // Adding the two ends first would overflow to infinity, so the centre has to be worked out
    // without their plain sum.
    log.addGlyph("Ü", 1e308, 1e308);
    EXPECT_EQ(log.glyphs(), (std::vector<TapeGlyph>{{"A", 4}, {"Ü", 1e308}}));
}

TEST(TapeLog, ClearRemovesMarksAndLettersOnly) {
    TapeLog log = releasedAt10_5();
    log.markStart(11);
    log.addGlyph("E", 0, 2.3);
    const double feed = log.feed();
    const double runUntil = log.runUntil();
    log.clear();
    EXPECT_TRUE(log.marks().empty());
    EXPECT_TRUE(log.glyphs().empty());
    EXPECT_EQ(log.feed(), feed);
    EXPECT_EQ(log.runUntil(), runUntil);
    EXPECT_EQ(log.lastTime(), 11);
    EXPECT_TRUE(log.keyDown() && log.motorRunning());
    // The key is still down: its release closes no mark but the paper goes on.
    EXPECT_NEAR(log.markEnd(12), feed + 4.6, 1e-9);
    // clear removed the open mark, and the release must not bring one back.
    EXPECT_TRUE(log.marks().empty());
}

TEST(TapeLog, BadNumbersMoveNothingAndLoseNothing) {
    for (const double bad : {notANumber, infinity, -infinity}) {
        SCOPED_TRACE(bad);
        TapeLog log = releasedAt10_5();
        const double feed = log.feed();
        log.advance(bad);
        EXPECT_EQ(log.feed(), feed);
        EXPECT_EQ(log.lastTime(), 10.5);

        // The press and the release are still recorded, at the paper's place.
        EXPECT_EQ(log.markStart(bad), feed);
        EXPECT_EQ(log.markEnd(bad), feed);
        ASSERT_EQ(log.marks().size(), 2u);
        // Neither bad time moved the paper, so the mark has no length but still exists.
        EXPECT_EQ(log.marks()[1], (TapeMark{feed, feed}));
        // With no usable time, the release counts from the last accepted one, 10.5.
        EXPECT_DOUBLE_EQ(log.runUntil(), 10.5 + TapeLog::runOn);

        log.extendRun(bad, 10.5);
        EXPECT_DOUBLE_EQ(log.runUntil(), 10.5 + TapeLog::runOn);
        log.extendRun(10, bad);
        // A bad distance changes nothing, but a bad time is replaced by the last good one, so the
        // full 10 cm are still run.
        EXPECT_NEAR(log.runUntil(), 10.5 + 10 / TapeLog::speed, 1e-9);

        log.addGlyph("K", bad, 3);
        // The span has no usable centre, so the letter is printed where the paper stands now.
        EXPECT_EQ(log.glyphs().back(), (TapeGlyph{"K", feed}));
        EXPECT_TRUE(std::isfinite(log.feed()));
    }
    {
        SCOPED_TRACE("a time that would run the paper past every number");
        TapeLog log;
        log.markStart(-1e308);
        log.advance(1e308);
        // The step between the two times is 2e308, which overflows to infinity. The whole call is
        // refused, clock included, so the feed stays finite.
        EXPECT_EQ(log.feed(), 0);
        EXPECT_EQ(log.lastTime(), -1e308);
        // A huge step whose length is still a finite number is accepted.
        log.advance(-1e308 + 1e300);
        EXPECT_TRUE(std::isfinite(log.feed()));
    }
}
