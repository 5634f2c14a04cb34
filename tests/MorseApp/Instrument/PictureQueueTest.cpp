/*
 * Checks how long a queue of picture batches and glyph markers holds each item back before it
 * hands it to its callback. One fake clock drives both the queue and the fake scheduler, so a test
 * enqueues at a set time, advances the scheduler and compares the items applied along with the
 * time of each. No test waits in real time.
 */
#include "MorseApp/Instrument/PictureQueue.h"

#include "MorseApp/Support/ControllerTesting.h"
#include "Support/FakeTime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrune {
namespace {

using Item = PictureQueue::Item;
using Marker = PictureQueue::GlyphMarker;

struct Picture : testing::Test {
    test::FakeClock time;
    test::FakeScheduler scheduler{time};
    std::vector<std::pair<double, Item>> applied;
    // Declared last, so the queue is destroyed before the list its callback writes to and before
    // the scheduler it was given.
    std::unique_ptr<PictureQueue> queue = std::make_unique<PictureQueue>(
        time.clock(), scheduler.scheduler(),
        [this](const Item& item) { applied.emplace_back(time.now(), item); });

    static Item batch(double cm) { return test::Batch{MachineCommand::makeMarkStart(cm)}; }
};

TEST_F(Picture, WithoutLatencyItemsGoAtOnce) {
    queue->enqueue(batch(1), 0);
    queue->enqueue(Marker{2}, -1);
    EXPECT_EQ(applied, (std::vector<std::pair<double, Item>>{{0, batch(1)}, {0, Marker{2}}}));
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(Picture, LatencyDelaysEachItemAndKeepsTheOrder) {
    queue->enqueue(batch(1), 0.125);
    time.set(0.0625);
    queue->enqueue(Marker{0}, 0.125);
    // On its own this would be due at 0.0625, but the marker ahead is due at 0.0625 + 0.125 =
    // 0.1875, so both go then.
    queue->enqueue(batch(2), 0); // waits behind the others
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(queue->timerPending());
    scheduler.advanceTo(1);
    EXPECT_EQ(applied, (std::vector<std::pair<double, Item>>{
                           {0.125, batch(1)}, {0.1875, Marker{0}}, {0.1875, batch(2)}}));
    EXPECT_FALSE(queue->timerPending());
}

TEST_F(Picture, FlushAppliesEverythingNow) {
    queue->enqueue(batch(1), 0.1);
    queue->enqueue(Marker{3}, 0.1);
    queue->flush();
    EXPECT_EQ(applied, (std::vector<std::pair<double, Item>>{{0, batch(1)}, {0, Marker{3}}}));
    EXPECT_EQ(queue->size(), 0u);
    scheduler.advanceTo(1);
    EXPECT_EQ(applied.size(), 2u);
}

TEST_F(Picture, DroppingKeepsTheGlyphMarkersOnTime) {
    queue->enqueue(batch(1), 0.1);
    queue->enqueue(Marker{0}, 0.1);
    queue->enqueue(batch(2), 0.1);
    queue->enqueue(Marker{std::nullopt}, 0.1);
    // Only the batches leave; both markers keep their due time of 0.1.
    queue->dropBatches();
    EXPECT_EQ(queue->size(), 2u);
    scheduler.advanceTo(1);
    EXPECT_EQ(applied, (std::vector<std::pair<double, Item>>{{0.1, Marker{0}},
                                                             {0.1, Marker{std::nullopt}}}));
}

TEST_F(Picture, AQueueThatHasGoneDoesNothing) {
    queue->enqueue(batch(1), 0.1);
    queue.reset();
    scheduler.advanceTo(1);
    EXPECT_TRUE(applied.empty());
}

} // namespace
} // namespace kestrune
