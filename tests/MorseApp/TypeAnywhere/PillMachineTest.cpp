/*
 * Drives PillMachine with batches of commands on a fake clock and checks what reaches a recording
 * panel. Commands go in through send, and the tests compare both the model the machine holds and
 * the models, shows and hides the panel has seen. Time moves only when a test advances the
 * scheduler, so each fade falls at a known point.
 */
#include "MorseApp/TypeAnywhere/PillMachine.h"

#include "AnywhereFakes.h"
#include "Support/FakeTime.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrune {
namespace {

using Command = MachineCommand;
using Mark = PillModel::Mark;

struct PillFixture : testing::Test {
    // Members are built in this order: the scheduler needs the clock, and the pill needs all three
    // before it.
    test::FakeClock time;
    test::FakeScheduler scheduler{time};
    std::shared_ptr<test::RecordingPanel> panel = std::make_shared<test::RecordingPanel>();
    PillMachine pill{panel, time.clock(), scheduler.scheduler()};
    int faded = 0;

    PillFixture() {
        QObject::connect(&pill, &PillMachine::faded, [this] { ++faded; });
    }
};

TEST_F(PillFixture, AMarkAndAPressRedrawThenShowOnce) {
    pill.send({Command::makePress(), Command::makeMarkStart(1), Command::makeFeed(1.5, 4.6)});
    EXPECT_EQ(panel->models.size(), 1U);
    EXPECT_EQ(panel->shows, 1);
    // The mark is still open, so its end follows the paper to 1.5.
    EXPECT_EQ(panel->models.back().marks, (std::vector<Mark>{{1, 1.5}}));
    // The end at 0.5 lies before the start at 1, so the mark closes with no length at 1 instead of
    // running backwards.
    pill.send({Command::makeMarkEnd(0.5), Command::makeGlyph("E", 1)});
    EXPECT_EQ(pill.model().marks, (std::vector<Mark>{{1, 1}}));
    EXPECT_EQ(pill.model().glyphs, (std::vector<PillGlyph>{{"E", 1}}));
}

TEST_F(PillFixture, AFeedWithTheSamePositionOnlyChangesTheMotor) {
    pill.send({Command::makeFeed(0, 4.6)});
    EXPECT_TRUE(panel->models.empty());
    pill.send({Command::makeMarkEnd(0)});
    EXPECT_EQ(panel->models.size(), 1U);
}

TEST_F(PillFixture, OldTapeBehindTheHorizonIsDropped) {
    // The first mark is closed at 2 and goes with its glyph. The one begun at 3 is still open, so
    // the feed carries its end to 40 and it stays.
    pill.send({Command::makeMarkStart(1), Command::makeMarkEnd(2), Command::makeGlyph("E", 1.5),
               Command::makeMarkStart(3)});
    pill.send({Command::makeFeed(40, 0)});
    EXPECT_TRUE(pill.model().glyphs.empty());
    EXPECT_EQ(pill.model().marks, (std::vector<Mark>{{3, 40}}));
}

TEST_F(PillFixture, FadesOnlyOnceThePaperStops) {
    pill.send({Command::makePress(), Command::makeFeed(1, 4.6)});
    scheduler.advance(PillMachine::fadeAfterPress);
    EXPECT_TRUE(pill.isShown());
    // The wait is over but the paper still runs, and even an empty batch must not hide the pill.
    // The feed with speed 0 then hides it at once, with no further wait.
    pill.send({});
    EXPECT_TRUE(pill.isShown());
    pill.send({Command::makeFeed(2, 0)});
    EXPECT_FALSE(pill.isShown());
    EXPECT_EQ(panel->hides, 1);
    EXPECT_EQ(faded, 1);
}

TEST_F(PillFixture, TheCopiedNoticeShowsOnceBeforeTheFade) {
    int asked = 0;
    QObject::connect(&pill, &PillMachine::fading, [this, &asked] {
        ++asked;
        // Called while the fade is being announced, this puts the hiding off by fadeAfterCopied.
        // The second fade does not ask again, or the notice would keep the pill up for good.
        pill.showCopiedFirst();
    });
    pill.send({Command::makePress()});
    scheduler.advance(PillMachine::fadeAfterPress);
    EXPECT_TRUE(pill.model().copied);
    EXPECT_TRUE(pill.isShown());
    scheduler.advance(PillMachine::fadeAfterCopied);
    EXPECT_FALSE(pill.isShown());
    EXPECT_FALSE(pill.model().copied);
    EXPECT_EQ(asked, 1);
}

TEST_F(PillFixture, PausingShowsThePillAndResumingOnlyRedraws) {
    pill.setPaused(true);
    EXPECT_EQ(panel->shows, 1);
    pill.setPaused(true);
    EXPECT_EQ(panel->models.size(), 1U);
    // Resuming must add no callback, so the long advances below see one fade and not a second.
    const std::size_t pending = scheduler.pending();
    pill.setPaused(false);
    EXPECT_EQ(panel->models.size(), 2U);
    EXPECT_EQ(panel->shows, 1);
    EXPECT_EQ(scheduler.pending(), pending);
    scheduler.advance(10);
    EXPECT_EQ(faded, 1);
    scheduler.advance(10);
    EXPECT_EQ(faded, 1);
}

TEST_F(PillFixture, ThePressKeepsItUp) {
    pill.send({Command::makePress()});
    scheduler.advance(2);
    pill.send({Command::makePress()});
    scheduler.advance(2);
    // Four seconds after the first press but only two after the second: the wait counts from the
    // latest press.
    EXPECT_TRUE(pill.isShown());
    scheduler.advance(1);
    EXPECT_FALSE(pill.isShown());
}

} // namespace
} // namespace kestrune
