/*
 * Drives a MorseEngine against a fake audio output and checks the calls it makes there, the
 * latency it caches and the failures it logs. In the fixture, queued work runs when a test calls
 * runDue() or advance(), so delays and retries are checked at exact times on a clock that starts
 * at 100. Tests steer the fake through its fields (failures left, ranges, latency parts) and play
 * the system by calling the notices the engine has registered. The last test uses the engine's
 * real queue and thread instead.
 */
#include "MorseAudio/MorseEngine.h"

#include "FakeAudioBackend.h"
#include "LogCapture.h"
#include "MorseAudio/SoundCore.h"
#include "Support/FakeTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace kestrune;
using namespace kestrune::test;

namespace {

const std::string engineCategory = "com.vantorel.kestrune.engine";

// An engine on the fake output, with its queue on virtual time.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { makeEngine(); }

    // Apart from SetUp() so that a test can drop the engine, change the fake and construct again:
    // some of the engine's work is done in its constructor.
    void makeEngine() {
        engine =
            std::make_unique<MorseEngine>(core, std::make_unique<FakeAudioBackend>(audio),
                                          std::make_unique<FakeSerialQueue>(scheduler.scheduler()));
    }

    // Filters by the prefix, so that other critical messages do not count as failed starts.
    std::vector<std::string> failures() const {
        std::vector<std::string> found;
        for (const auto& message : log.messages()) {
            if (message.starts_with("critical engine start failed: ")) {
                found.push_back(message);
            }
        }
        return found;
    }

    // Members are destroyed in reverse order: the engine goes first, while the scheduler, clock,
    // audio, core and log it may still use are alive. Keep `engine` last and `log` first.
    LogCapture log{engineCategory};
    SoundCore core;
    std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
    FakeClock clock{100};
    FakeScheduler scheduler{clock};
    std::unique_ptr<MorseEngine> engine;
};

TEST_F(EngineTest, StartBuildsAsksForTheSmallBufferStartsAndMeasuresTheLatency) {
    // Taken before the start, as a lower bound for the host time the start stores in the core's
    // shared state.
    const std::uint64_t before = static_cast<std::uint64_t>(monotonicNanoseconds());
    ASSERT_TRUE(engine->start().has_value());

    const std::vector<std::string> expected = {"build 44100", "set 7 128", "start"};
    EXPECT_EQ(audio->calls, expected);
    EXPECT_EQ(audio->bufferSizes[7], 128u);
    // 40 + 24 + 128 + 0 frames at 48 kHz.
    EXPECT_DOUBLE_EQ(engine->cachedOutputLatency(), 0.004);
    EXPECT_GE(core.refs().shared->startHostTime.load(), before);
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(EngineTest, TheGraphRendersTheCoreAtTheBuiltRate) {
    audio->outputRate = 0; // none reported: 48 kHz
    ASSERT_TRUE(engine->start().has_value());
    EXPECT_EQ(audio->calls.front(), "build 48000");

    core.apply(SoundSettings(600, 1, false));
    core.keyDown();
    std::vector<float> buffer(4800);
    audio->render(buffer.data(), 4800, static_cast<std::uint64_t>(monotonicNanoseconds()));
    // 0.1 s of a 600 Hz tone at 48 kHz: one upward zero crossing every 80 samples.
    int crossings = 0;
    // Skips the first 25 ms, where the press begins. The other 3600 samples hold 3600 / 80 = 45
    // periods, give or take one for where the phase falls at the ends.
    for (std::size_t i = 1200; i < buffer.size(); ++i) {
        crossings += buffer[i - 1] < 0 && buffer[i] >= 0 ? 1 : 0;
    }
    EXPECT_NEAR(crossings, 45, 1);
}

struct BufferCase {
    const char* name;
    std::optional<BufferFrameRange> range;
    std::uint32_t asked;
};

// The engine wants 128 frames and fits that into the device's range, rounded inward to whole
// frames: 14.5 to 100.9 gives 100, and 128.2 to 500 gives 129. A range that makes no sense is
// ignored as a whole, not used by halves: 0 to 64 still asks for 128, not 64.
class EngineBufferTest : public EngineTest, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(EngineBufferTest, AsksWithinTheDeviceRangeAndGivesTheSizeBackOnStop) {
    audio->range = GetParam().range;
    ASSERT_TRUE(engine->start().has_value());
    EXPECT_EQ(audio->bufferSizes[7], GetParam().asked);

    engine->stop();
    // 512 is the size the device had before the engine asked for its own.
    EXPECT_EQ(audio->bufferSizes[7], 512u);
    // A new start asks again.
    ASSERT_TRUE(engine->start().has_value());
    EXPECT_EQ(audio->bufferSizes[7], GetParam().asked);
}

const double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Ranges, EngineBufferTest,
    ::testing::Values(BufferCase{"RaisedToMinimum", BufferFrameRange{256, 4096}, 256},
                      BufferCase{"WithinRange", BufferFrameRange{32, 1024}, 128},
                      BufferCase{"Unreadable", std::nullopt, 128},
                      BufferCase{"LoweredToFlooredMaximum", BufferFrameRange{14.5, 100.9}, 100},
                      BufferCase{"FractionalMinimumRoundsUp", BufferFrameRange{128.2, 500}, 129},
                      BufferCase{"MinimumBelowOneIgnored", BufferFrameRange{0, 64}, 128},
                      BufferCase{"InvertedIgnored", BufferFrameRange{512, 256}, 128},
                      BufferCase{"HugeMaximumIgnored", BufferFrameRange{256, 5e9}, 128},
                      BufferCase{"NotANumberIgnored", BufferFrameRange{nan, nan}, 128}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, ADeviceWithoutBufferSizeIsLeftAlone) {
    // With no entry for the device there is no size to read, so neither the start nor the stop may
    // record a "set".
    audio->bufferSizes.clear();
    ASSERT_TRUE(engine->start().has_value());
    engine->stop();
    const std::vector<std::string> expected = {"build 44100", "start", "stop"};
    EXPECT_EQ(audio->calls, expected);
}

TEST_F(EngineTest, NoDeviceMeansNoRequestAndNoLatency) {
    // Device 0 stands for no output device. The graph is still built and started, but the cached
    // latency stays zero.
    audio->device = 0;
    ASSERT_TRUE(engine->start().has_value());
    const std::vector<std::string> expected = {"build 44100", "start"};
    EXPECT_EQ(audio->calls, expected);
    EXPECT_EQ(engine->cachedOutputLatency(), 0);
}

TEST_F(EngineTest, ARefusedBufferSizeIsNotGivenBack) {
    // The engine may give back only a size it really changed, so the stop must not be followed by
    // a "set 7 512".
    audio->refuseBufferSize = true;
    ASSERT_TRUE(engine->start().has_value());
    engine->stop();
    // One refused request and nothing to give back.
    const std::vector<std::string> expected = {"build 44100", "set 7 128", "start", "stop"};
    EXPECT_EQ(audio->calls, expected);
}

TEST_F(EngineTest, LatencyUsesTheGraphRateWhenTheDeviceRateCannotBeRead) {
    audio->outputRate = 32000;
    // The last field is the device's rate, zero when it cannot be read. The four frame counts add
    // up to 320, which at the graph's 32000 Hz makes 10 ms.
    audio->latency = {40, 24, 128, 128, 0};
    ASSERT_TRUE(engine->start().has_value());
    EXPECT_DOUBLE_EQ(engine->cachedOutputLatency(), 320.0 / 32000);
}

TEST_F(EngineTest, ALatencyChangeOfTheGraphIsMeasuredAgain) {
    ASSERT_TRUE(engine->start().has_value());
    // A copy of the notice made for the first graph. After a rebuild the fake holds the new
    // graph's notice, and this one must have no effect.
    const AudioBackend::Notice earlier = audio->latencyNotice;
    audio->latency.streamFrames = 48;
    // The notice only queues the measuring; runDue() carries it out. The sum is then 40 + 24 + 128
    // + 48 = 240 frames.
    earlier();
    scheduler.runDue();
    EXPECT_DOUBLE_EQ(engine->cachedOutputLatency(), 240.0 / 48000);

    // A notice of a graph that was replaced is ignored.
    audio->deviceNotice();
    // Lets the rebuild happen while the stream part is still 48, so the new graph also measures
    // 240. The 96 set next can then show up only through a notice that is obeyed.
    scheduler.advance(1);
    audio->latency.streamFrames = 96;
    earlier();
    scheduler.runDue();
    EXPECT_DOUBLE_EQ(engine->cachedOutputLatency(), 240.0 / 48000);
    audio->latencyNotice();
    scheduler.runDue();
    EXPECT_DOUBLE_EQ(engine->cachedOutputLatency(), 288.0 / 48000);
}

TEST_F(EngineTest, StartingARunningGraphOnlyRefreshesTheLatency) {
    ASSERT_TRUE(engine->start().has_value());
    audio->latency.streamFrames = 48;
    ASSERT_TRUE(engine->start().has_value());
    EXPECT_EQ(audio->count("start"), 1);
    EXPECT_DOUBLE_EQ(engine->cachedOutputLatency(), 240.0 / 48000);
}

TEST_F(EngineTest, AStartThatKeepsFailingIsTriedSixTimesTwoSecondsApart) {
    audio->startFailuresLeft = 100;
    const auto result = engine->start();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), EngineError{"start refused"});
    EXPECT_EQ(audio->count("start"), 1);

    std::vector<double> startTimes;
    // Eight steps for five restarts: the last three show that nothing is tried once the budget is
    // spent. The first attempt, at 100, was made by start() itself.
    for (int i = 0; i < 8; ++i) {
        const int before = audio->count("start");
        scheduler.advance(2.0);
        if (audio->count("start") > before) {
            startTimes.push_back(clock.now());
        }
    }
    EXPECT_EQ(startTimes, (std::vector<double>{102, 104, 106, 108, 110}));
    EXPECT_EQ(audio->count("start"), 6);
    EXPECT_EQ(failures().size(), 6u);
    EXPECT_EQ(failures().front(), "critical engine start failed: start refused");
    EXPECT_EQ(scheduler.pending(), 0u);
    // Each restart builds the graph afresh.
    EXPECT_EQ(audio->count("build 44100"), 6);
    // Six graphs were built and one is left, so each failed one was destroyed before its
    // successor.
    EXPECT_EQ(audio->liveGraphs, 1);

    // A new start grants five more.
    audio->startFailuresLeft = 0;
    ASSERT_TRUE(engine->start().has_value());
    EXPECT_EQ(audio->count("start"), 7);
}

TEST_F(EngineTest, ARestartThatSucceedsEndsTheRetries) {
    // The builds at 100 and 102 fail and the one at 104 succeeds. A failed build ends the attempt
    // before the buffer request, so "set" and "start" appear once.
    audio->buildFailuresLeft = 2;
    const auto result = engine->start();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), EngineError{"no server"});
    scheduler.advance(10);
    const std::vector<std::string> expected = {"build 44100", "build 44100", "build 44100",
                                               "set 7 128", "start"};
    EXPECT_EQ(audio->calls, expected);
    EXPECT_EQ(failures().size(), 2u);
    EXPECT_DOUBLE_EQ(engine->cachedOutputLatency(), 0.004);
}

TEST_F(EngineTest, AFailedStartGivesTheBufferBack) {
    audio->startFailuresLeft = 1;
    ASSERT_FALSE(engine->start().has_value());
    // The request for 128 came before the refused start, so the failure path has to undo it
    // without waiting for a stop().
    EXPECT_EQ(audio->bufferSizes[7], 512u);
    scheduler.advance(2);
    EXPECT_EQ(audio->bufferSizes[7], 128u);
}

TEST_F(EngineTest, StopCancelsAScheduledRestart) {
    audio->startFailuresLeft = 1;
    ASSERT_FALSE(engine->start().has_value());
    engine->stop();
    // Ten seconds would have covered all five restarts.
    scheduler.advance(10);
    EXPECT_EQ(audio->count("start"), 1);
    EXPECT_EQ(audio->count("build 44100"), 1);
}

TEST_F(EngineTest, StopKeepsTheGraphAndAStartReusesIt) {
    ASSERT_TRUE(engine->start().has_value());
    engine->stop();
    ASSERT_TRUE(engine->start().has_value());
    // The old size is given back after the graph has stopped, and the small one is asked for again
    // before it starts. There is no second build.
    const std::vector<std::string> expected = {"build 44100", "set 7 128", "start", "stop",
                                               "set 7 512",   "set 7 128", "start"};
    EXPECT_EQ(audio->calls, expected);
}

TEST_F(EngineTest, StartIfStoppedRunsLaterOnTheQueueAndOnlyWhenStopped) {
    engine->startIfStopped();
    // Only queued so far: the caller does not wait, unlike with start().
    EXPECT_TRUE(audio->calls.empty());
    scheduler.runDue();
    EXPECT_EQ(audio->count("start"), 1);

    engine->startIfStopped();
    scheduler.runDue();
    EXPECT_EQ(audio->count("start"), 1);

    engine->stop();
    engine->startIfStopped();
    scheduler.runDue();
    EXPECT_EQ(audio->count("start"), 2);
}

TEST_F(EngineTest, StartIfStoppedReportsAndRetriesWithoutThrowing) {
    audio->buildFailuresLeft = 1;
    engine->startIfStopped();
    scheduler.runDue();
    // startIfStopped() returns no result, so the log is where its failure shows. The restart comes
    // 2 s later, as after a failed start().
    EXPECT_EQ(failures(), (std::vector<std::string>{"critical engine start failed: no server"}));
    scheduler.advance(2);
    EXPECT_EQ(audio->count("start"), 1);
}

TEST_F(EngineTest, StartSilentlyHoldsTheOutputSilent) {
    ASSERT_TRUE(engine->startSilently().has_value());
    EXPECT_TRUE(core.probeGainZero());
    EXPECT_EQ(audio->count("start"), 1);
}

TEST_F(EngineTest, NoticesWithinTheDelayMergeIntoOneRebuild) {
    ASSERT_TRUE(engine->start().has_value());
    audio->calls.clear();
    audio->configurationNotice();
    scheduler.advance(0.02);
    audio->configurationNotice();
    audio->deviceNotice();
    // The clock now stands at 100.04. The rebuild is due 50 ms after the first notice, at 100.05,
    // and later notices do not push it back: counted from the last one it would come at 100.07.
    scheduler.advance(0.02);
    EXPECT_TRUE(audio->calls.empty());
    scheduler.advance(0.01);
    const std::vector<std::string> expected = {"stop",        "destroy",   "set 7 512",
                                               "build 44100", "set 7 128", "start"};
    EXPECT_EQ(audio->calls, expected);
    EXPECT_DOUBLE_EQ(clock.now(), 100.05);
    scheduler.advance(1);
    EXPECT_EQ(audio->count("build 44100"), 1);
    EXPECT_EQ(audio->liveGraphs, 1);
}

TEST_F(EngineTest, AChangeWhileStoppedRebuildsWithoutStarting) {
    ASSERT_TRUE(engine->start().has_value());
    engine->stop();
    audio->calls.clear();
    audio->deviceNotice();
    scheduler.advance(1);
    // No "set" appears: stop() has already given the size back, and without a start nothing new is
    // asked for.
    const std::vector<std::string> expected = {"stop", "destroy", "build 44100"};
    EXPECT_EQ(audio->calls, expected);
}

TEST_F(EngineTest, ADeviceChangeWithNothingBuiltAndNothingWantedDoesNothing) {
    // The engine listens for device changes from its construction, so this notice can be called
    // before any graph exists.
    audio->deviceNotice();
    scheduler.advance(1);
    EXPECT_TRUE(audio->calls.empty());
}

TEST_F(EngineTest, ANoticeFromAnEarlierGraphIsIgnored) {
    ASSERT_TRUE(engine->start().has_value());
    const AudioBackend::Notice earlier = audio->configurationNotice;
    audio->deviceNotice();
    scheduler.advance(1);
    ASSERT_EQ(audio->count("build 44100"), 2);
    earlier();
    scheduler.advance(1);
    EXPECT_EQ(audio->count("build 44100"), 2);
}

TEST_F(EngineTest, AChangeRenewsTheRetryBudget) {
    audio->startFailuresLeft = 100;
    ASSERT_FALSE(engine->start().has_value());
    scheduler.advance(6.5); // three restarts, two left
    ASSERT_EQ(audio->count("start"), 4);
    audio->configurationNotice();
    scheduler.advance(0.05); // the rebuild fails too, with five restarts granted
    ASSERT_EQ(audio->count("start"), 5);
    scheduler.advance(60);
    // The rebuild at 106.55 and its five restarts bring the count from 4 to 10. With the old
    // budget of two left it would have stopped at 7.
    EXPECT_EQ(audio->count("start"), 10);
    EXPECT_EQ(failures().size(), 10u);
}

TEST_F(EngineTest, ADeviceChangeRevivesAnEngineThatGaveUp) {
    // Enough failures for the first attempt and all five restarts. The engine still remembers that
    // it was wanted running, so a device change starts it, not merely rebuilds it.
    audio->buildFailuresLeft = 6;
    ASSERT_FALSE(engine->start().has_value());
    scheduler.advance(60);
    ASSERT_EQ(audio->count("build 44100"), 6);
    ASSERT_EQ(audio->count("start"), 0);
    audio->deviceNotice();
    scheduler.advance(0.05);
    EXPECT_EQ(audio->count("start"), 1);
}

TEST_F(EngineTest, AFailedIdleSleepIsLogged) {
    // The idle sleep setting is made during construction, so the fixture's engine is dropped and
    // the status set before a new one is made.
    engine.reset();
    audio->idleSleepStatus = -3;
    makeEngine();
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"critical could not allow idle sleep: -3"}));
}

TEST_F(EngineTest, DestructionTearsDownStopsListeningAndDropsScheduledWork) {
    audio->startFailuresLeft = 1;
    ASSERT_FALSE(engine->start().has_value());
    ASSERT_TRUE(audio->deviceNotice);
    // Copied because the fake's own notices may be cleared with the engine. A restart is also
    // pending here, due within the ten seconds below.
    const AudioBackend::Notice notice = audio->configurationNotice;
    engine.reset();
    EXPECT_EQ(audio->liveGraphs, 0);
    EXPECT_FALSE(audio->deviceNotice);
    // Counted after the teardown, which records calls of its own.
    const std::size_t calls = audio->calls.size();
    notice(); // a notice racing the destruction
    scheduler.advance(10);
    EXPECT_EQ(audio->calls.size(), calls);
}

// The live queue: the engine's work runs on its own thread, and callers wait for it.
TEST(EngineQueueTest, WorkRunsOnTheEngineThread) {
    SoundCore core;
    auto audio = std::make_shared<FakeAudio>();
    // Only the engine thread touches `audio` while the engine lives; start() waits for it.
    MorseEngine engine(core, std::make_unique<FakeAudioBackend>(audio));
    ASSERT_TRUE(engine.start().has_value());
    // The name shows that the build ran on the engine's thread and not on the one calling start().
    EXPECT_EQ(audio->buildThread, "kestrune.engine");
    EXPECT_DOUBLE_EQ(engine.cachedOutputLatency(), 0.004);
    engine.stop();
    EXPECT_EQ(audio->count("stop"), 1);
}

} // namespace
