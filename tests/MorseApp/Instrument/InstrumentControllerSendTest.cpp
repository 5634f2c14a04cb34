/*
 * Tests how the sender plays a text or a recorded tape as sound and picture together. The fixture
 * runs a real controller on a fake clock, with drivers that record what they are asked and when,
 * and collects signals and completions in lists. A test requests a send, moves the scheduler and
 * compares sound calls, page commands and the log. The cases cover the display modes, output
 * latency, cuts by a key, a stop or another send, refused sounds and their retries, bad requests,
 * and long timelines handed to the sound in pieces.
 */
#include "MorseApp/Instrument/InstrumentController.h"

#include "MorseApp/Support/ControllerTesting.h"
#include "MorseApp/Instrument/HostClock.h"
#include "MorseCore/Encoder.h"
#include "MorseCore/PlaybackScript.h"
#include "Support/FakeTime.h"
#include "Support/InstrumentPrinters.h"
#include "Support/SessionTapePrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {
namespace {

using test::Batch;
using Light = MachineCommand::LightMode;
using Kind = SoundCall::Kind;

// Since it is not 0, uptimes and times within a send cannot be mixed up unnoticed: a first mark
// that starts at 10.06 on the clock stands at 0 on the paper.
constexpr double begun = 10; // the fake uptime at which every test starts

// At 20 wpm a unit is 1.2 / 20 = 0.06 s, the base of the times worked out in these tests.
InstrumentSettings straight() {
    return InstrumentSettings(MorseTiming(20), KeyingMode::makeStraight());
}

// A sound that also notes the uptime of every play request.
class TimedSound final : public SoundDriving {
public:
    explicit TimedSound(Clock clock)
        : m_clock(std::move(clock)) {}

    void keyDown() override { recording.keyDown(); }
    void keyUp() override { recording.keyUp(); }
    void setMotor(bool on) override { recording.setMotor(on); }
    void printerTick() override { recording.printerTick(); }
    bool play(const MorseTimeline& timeline, std::uint64_t hostTime) override {
        // The time is noted before the request is passed on, so refused requests count too and the
        // length of `playedAt` is the number of tries.
        playedAt.push_back(m_clock());
        return recording.play(timeline, hostTime);
    }
    void stopPlayback() override { recording.stopPlayback(); }

    RecordingSound recording;
    std::vector<double> playedAt;

private:
    Clock m_clock;
};

// A page that notes the uptime at which every batch arrives.
class TimedMachine final : public MachineDriving {
public:
    explicit TimedMachine(Clock clock)
        : m_clock(std::move(clock)) {}

    void send(const std::vector<MachineCommand>& commands) override {
        // Both lists grow by one per call, so batch b arrived at `arrivedAt[b]`. A test that reads
        // them together has to clear them together.
        recording.send(commands);
        arrivedAt.push_back(m_clock());
    }

    RecordingMachine recording;
    std::vector<double> arrivedAt;

private:
    Clock m_clock;
};

SoundCall playCall(const MorseTimeline& timeline, double uptime, bool accepted = true) {
    SoundCall call = SoundCall::make(Kind::play);
    call.timeline = timeline;
    // The expected uptime goes through the host clock's conversion, so a recorded start can be
    // compared exactly.
    call.hostTime = HostClock::hostTime(uptime);
    call.accepted = accepted;
    return call;
}

// The page commands without the paper's feed, which every tick adds.
std::vector<MachineCommand> withoutFeed(const std::vector<Batch>& batches) {
    // The result is one flat list: the borders between batches are lost, and a batch that held
    // only a feed leaves nothing behind.
    std::vector<MachineCommand> commands;
    for (const Batch& batch : batches) {
        for (const MachineCommand& command : batch) {
            if (command.kind != MachineCommand::Kind::feed) {
                commands.push_back(command);
            }
        }
    }
    return commands;
}

struct Sending : testing::Test {
    // The clock comes first because the scheduler, both drivers and the controller are built on
    // it.
    test::FakeClock time{begun};
    test::FakeScheduler scheduler{time};
    std::shared_ptr<TimedSound> sound = std::make_shared<TimedSound>(time.clock());
    std::shared_ptr<TimedMachine> machine = std::make_shared<TimedMachine>(time.clock());
    std::unique_ptr<InstrumentController> controller = std::make_unique<InstrumentController>(
        InstrumentModel(straight()), sound, machine, time.clock(), scheduler.scheduler());
    // What the owner of a send hears, in order, with the uptime.
    std::vector<std::string> log;
    std::vector<std::optional<int>> glyphs;
    std::vector<bool> sendingStates;

    Sending() {
        // The signals are connected once, to this controller's sender. A test that put another
        // controller in its place would have to connect again.
        MachineSender* sender = &controller->sender();
        QObject::connect(sender, &MachineSender::sendBegan,
                         [this] { log.push_back("send at " + number(time.now())); });
        QObject::connect(sender, &MachineSender::sendingGlyph,
                         [this](std::optional<int> glyph) { glyphs.push_back(glyph); });
        QObject::connect(sender, &MachineSender::isSendingChanged,
                         [this](bool sending) { sendingStates.push_back(sending); });
    }

    MachineSender::SendCompletion completion(const std::string& name) {
        // The name tells the sends apart in the shared log, and the flag whether the send ran to
        // its end or was cut short.
        return [this, name](bool completed) {
            log.push_back(name + (completed ? " completed at " : " cut at ") + number(time.now()));
        };
    }
    static std::string number(double value) { return test::Heard::number(value); }

    std::vector<SoundCall> soundCalls() const { return sound->recording.calls(); }
    const std::vector<Batch>& batches() const { return machine->recording.batches(); }
};

// The default speed equals the one the tests usually send with, so the result can be compared
// directly with the recorded play request.
MorseTimeline timelineOf(const char* text, const MorseTiming& timing = MorseTiming(20)) {
    return Encoder::timeline(QString::fromLatin1(text), timing);
}

// "ET" at 20 wpm: E is 0...0.06, T is 0.24...0.42; each letter prints one unit after its last
// mark; the send starts 0.06 s after it is asked for.
TEST_F(Sending, ATextPlaysInSoundAndPictureAndCompletesOnce) {
    const MorseTimeline timeline = timelineOf("ET");
    ASSERT_TRUE(controller->sender().sendText("ET", MorseTiming(20), std::nullopt,
                                              GlyphDisplay::shown, completion("ET")));
    EXPECT_TRUE(controller->sender().isSending());
    // Before any time passes, the dimmed light is all the page has received; the first mark is
    // still 0.06 s away.
    EXPECT_EQ(batches(), (std::vector<Batch>{{MachineCommand::makeLight(Light::dim)}}));

    scheduler.advanceTo(begun + 5);
    const double t0 = begun + 0.06;
    // T ends at 0.42 and prints one unit later at 0.48, so the completion comes at 10.06 + 0.48 =
    // 10.54. The send counts as finished only after its last letter is printed.
    EXPECT_EQ(
        log, (std::vector<std::string>{"send at 10.0000", "ET completed at " + number(t0 + 0.48)}));
    EXPECT_EQ(sendingStates, (std::vector<bool>{true, false}));
    EXPECT_FALSE(controller->sender().isSending());
    // The positions of the letters are reported as they begin, and the empty value marks the end
    // of the send.
    EXPECT_EQ(glyphs, (std::vector<std::optional<int>>{0, 1, std::nullopt}));
    // The sound is asked once, at 10.00, for a start at 10.06.
    EXPECT_EQ(sound->playedAt, (std::vector<double>{begun}));
    // The printer ticks once for each of the two marks, while the motor starts once and is turned
    // off last, after the playback has stopped.
    EXPECT_EQ(soundCalls(), (std::vector<SoundCall>{
                                playCall(timeline, t0), test::soundCall(Kind::printerTick),
                                test::motorCall(true), test::soundCall(Kind::printerTick),
                                test::soundCall(Kind::stopPlayback), test::motorCall(false)}));
    // The paper moves 4.6 cm/s from the first mark; each letter prints under the middle of its
    // marks.
    test::expectBatches(
        {withoutFeed(batches())},
        {Batch{MachineCommand::makeLight(Light::dim), MachineCommand::makePress(),
               MachineCommand::makeMarkStart(0), MachineCommand::makeRelease(),
               MachineCommand::makeMarkEnd(0.06 * 4.6), MachineCommand::makeGlyph("E", 0.03 * 4.6),
               MachineCommand::makePress(), MachineCommand::makeMarkStart(0.24 * 4.6),
               MachineCommand::makeRelease(), MachineCommand::makeMarkEnd(0.42 * 4.6),
               MachineCommand::makeGlyph("T", 0.33 * 4.6),
               MachineCommand::makeLight(Light::breathe)}});
    // Machine playback neither types into the transcript nor reaches the letter stream.
    EXPECT_EQ(controller->text(), "");
}

TEST_F(Sending, AnEarOnlyTextMakesOnlyTheLightAndEndsAfterItsDuration) {
    const MorseTimeline timeline = timelineOf("ET");
    ASSERT_TRUE(controller->sender().sendText("ET", MorseTiming(20), std::nullopt,
                                              GlyphDisplay::earOnly, completion("ET")));
    scheduler.advanceTo(begun + 5);
    EXPECT_EQ(batches(), (std::vector<Batch>{{MachineCommand::makeLight(Light::dim)},
                                             {MachineCommand::makeLight(Light::breathe)}}));
    // Nothing is printed, so the send ends with T's last mark at 10.06 + 0.42 = 10.48, one unit
    // earlier than the same text when shown.
    EXPECT_EQ(log, (std::vector<std::string>{"send at 10.0000", "ET completed at 10.4800"}));
    EXPECT_EQ(soundCalls(), (std::vector<SoundCall>{playCall(timeline, begun + 0.06),
                                                    test::soundCall(Kind::stopPlayback)}));
    // No letter position is reported while listening, but the end of the send still is.
    EXPECT_EQ(glyphs, (std::vector<std::optional<int>>{std::nullopt}));
}

TEST_F(Sending, AHeldTextPrintsMarksAndKeepsTheLettersUntilRevealed) {
    ASSERT_TRUE(
        controller->sender().sendText("ET", MorseTiming(20), std::nullopt, GlyphDisplay::held));
    scheduler.advanceTo(begun + 5);
    // Reads the batches anew on each call, so the same check works before and after the letters
    // are revealed.
    const auto glyphCommands = [this] {
        std::vector<QString> texts;
        for (const MachineCommand& command : withoutFeed(batches())) {
            if (command.kind == MachineCommand::Kind::glyph) {
                texts.push_back(command.text);
            }
        }
        return texts;
    };
    EXPECT_TRUE(glyphCommands().empty());
    // The marks are on the paper even though their letters are held back.
    EXPECT_EQ(controller->model().tape().marks().size(), 2U);
    controller->revealHeldGlyphs();
    EXPECT_EQ(glyphCommands(), (std::vector<QString>{"E", "T"}));
}

// With an output latency every page batch of the send arrives that much after it was performed;
// a key press delivers what is held at once, closes the machine's mark, and only then keys.
TEST_F(Sending, PageBatchesWaitTheLatencyAndAKeyPressCutsTheSend) {
    // Events in the picture happen on time but reach the page 0.1 s later: the press performed at
    // 10.06 arrives at 10.16.
    controller->sender().setOutputLatency([] { return 0.1; });
    QObject::connect(controller.get(), &InstrumentController::pressed,
                     [this] { log.push_back("press at " + number(time.now())); });
    ASSERT_TRUE(controller->sender().sendText("ET", MorseTiming(20), std::nullopt,
                                              GlyphDisplay::shown, completion("ET")));
    // T went down at 10.30; its batch is still on its way.
    scheduler.advanceTo(begun + 0.36);
    // T's batch would be due at 10.40. The key comes at 10.36 and brings it forward, since the
    // player's own mark must not reach the page before it.
    controller->key(RoutedKey::makeStraight(true), begun + 0.36);

    std::vector<std::pair<double, std::vector<MachineCommand>>> arrivals;
    for (std::size_t b = 0; b < batches().size(); ++b) {
        // Batches are looked at one by one here, so each keeps its arrival time; those holding
        // only a feed are left out.
        std::vector<MachineCommand> commands = withoutFeed({batches()[b]});
        if (!commands.empty()) {
            arrivals.emplace_back(machine->arrivedAt[b], std::move(commands));
        }
    }
    // The cut falls at 10.36 - 10.06 = 0.30 s, so T's mark is closed at 0.30 * 4.6 cm and the
    // player's mark starts at that same point of the paper. Four batches share the last arrival
    // time, and their order is part of the check.
    const std::vector<std::pair<double, Batch>> expected{
        {10.00, {MachineCommand::makeLight(Light::dim)}},
        {10.16, {MachineCommand::makePress(), MachineCommand::makeMarkStart(0)}},
        {10.22, {MachineCommand::makeRelease(), MachineCommand::makeMarkEnd(0.06 * 4.6)}},
        {10.28, {MachineCommand::makeGlyph("E", 0.03 * 4.6)}},
        {10.36, {MachineCommand::makePress(), MachineCommand::makeMarkStart(0.24 * 4.6)}},
        {10.36, {MachineCommand::makeRelease(), MachineCommand::makeMarkEnd(0.30 * 4.6)}},
        {10.36, {MachineCommand::makeLight(Light::breathe)}},
        {10.36, {MachineCommand::makePress(), MachineCommand::makeMarkStart(0.30 * 4.6)}},
    };
    ASSERT_EQ(arrivals.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("arrival " + std::to_string(k));
        EXPECT_NEAR(arrivals[k].first, expected[k].first, 1e-9);
        test::expectBatches({arrivals[k].second}, {expected[k].second});
    }
    // The press is heard before the completion, so the owner of the send learns of the cut when
    // the key has already been announced.
    EXPECT_EQ(log, (std::vector<std::string>{"send at 10.0000", "press at 10.3600",
                                             "ET cut at 10.3600"}));
    EXPECT_EQ(glyphs, (std::vector<std::optional<int>>{0, 1, std::nullopt}));
    // The playback stops before the key sounds.
    const std::vector<SoundCall> calls = soundCalls();
    // Guards the step back of three from the end below.
    ASSERT_GE(calls.size(), 3U);
    EXPECT_EQ(
        std::vector<SoundCall>(calls.end() - 3, calls.end()),
        (std::vector<SoundCall>{test::soundCall(Kind::stopPlayback), test::soundCall(Kind::keyDown),
                                test::soundCall(Kind::printerTick)}));
    EXPECT_EQ(sendingStates, (std::vector<bool>{true, false}));

    scheduler.advanceTo(begun + 5);
    // The cut send had more marks and a completion ahead of it; running on shows that neither
    // comes back later.
    EXPECT_EQ(log.size(), 3U);
}

TEST_F(Sending, ASecondSendCutsTheFirstAndItsCompletionComesAfter) {
    ASSERT_TRUE(controller->sender().sendText("ET", MorseTiming(20), std::nullopt,
                                              GlyphDisplay::shown, completion("first")));
    scheduler.advanceTo(begun + 0.2);
    ASSERT_TRUE(controller->sender().sendText("E", MorseTiming(20), std::nullopt,
                                              GlyphDisplay::shown, completion("second")));
    scheduler.advanceTo(begun + 5);
    // The completion of the first send comes after the second has begun. The second starts at
    // 10.26, and its E ends at 10.32 and prints at 10.38.
    EXPECT_EQ(log,
              (std::vector<std::string>{"send at 10.0000", "send at 10.2000",
                                        "first cut at 10.2000", "second completed at 10.3800"}));
    // The state drops to false between the two sends, so a listener sees them as two and not as
    // one long send.
    EXPECT_EQ(sendingStates, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(glyphs, (std::vector<std::optional<int>>{0, std::nullopt, 0, std::nullopt}));
    const std::vector<SoundCall> calls = soundCalls();
    // The cut at 10.20 comes before T would start at 10.30, so the first send ticks once. The
    // motor keeps running from one send into the next and is neither stopped nor started between
    // them.
    const std::vector<SoundCall> expected{playCall(timelineOf("ET"), begun + 0.06),
                                          test::soundCall(Kind::printerTick),
                                          test::motorCall(true),
                                          test::soundCall(Kind::stopPlayback),
                                          playCall(timelineOf("E"), begun + 0.26),
                                          test::soundCall(Kind::printerTick),
                                          test::soundCall(Kind::stopPlayback),
                                          test::motorCall(false)};
    EXPECT_EQ(calls, expected);
    // The paper shows E twice and never the first send's T.
    std::vector<QString> printed;
    for (const TapeGlyph& glyph : controller->model().tape().glyphs()) {
        printed.push_back(glyph.text);
    }
    EXPECT_EQ(printed, (std::vector<QString>{"E", "E"}));
}

TEST_F(Sending, AReplacedSendWaitingForTheSoundRetriesNoMore) {
    // More refusals are set than the first send lives to meet, so it is still waiting for a retry
    // when the second one comes.
    sound->recording.refuseNextPlays(3);
    ASSERT_TRUE(controller->sender().sendText("ET", MorseTiming(20), std::nullopt,
                                              GlyphDisplay::earOnly, completion("first")));
    scheduler.advanceTo(begun + 0.001);
    sound->recording.refuseNextPlays(0);
    ASSERT_TRUE(controller->sender().sendText("E", MorseTiming(20), std::nullopt,
                                              GlyphDisplay::earOnly, completion("second")));
    scheduler.advanceTo(begun + 5);
    // A refused request is tried again after 0.002 s, so the first send's next try would fall at
    // 10.002. Only the second send's request at 10.001 follows, which shows that the waiting retry
    // is gone.
    EXPECT_EQ(sound->playedAt, (std::vector<double>{begun, begun + 0.001}));
    EXPECT_EQ(log,
              (std::vector<std::string>{"send at 10.0000", "send at 10.0010",
                                        "first cut at 10.0010", "second completed at 10.1210"}));
}

TEST_F(Sending, ASoundThatKeepsRefusingAbandonsTheSend) {
    struct Case {
        int refusals;
        std::vector<std::string> log;
        std::size_t plays;
    };
    // A send gets 11 tries, 0.002 s apart, the last at 10.020. After 11 refusals it is cut there.
    // After 10 it starts 0.06 s after the accepted try and ends at 10.020 + 0.06 + 0.06 = 10.14,
    // so a late start shifts the whole send.
    for (const Case& c : {Case{11, {"send at 10.0000", "text cut at 10.0200"}, 11},
                          Case{10, {"send at 10.0000", "text completed at 10.1400"}, 11},
                          Case{0, {"send at 10.0000", "text completed at 10.1200"}, 1}}) {
        SCOPED_TRACE(c.refusals);
        TearDown();
        // The clock goes back to the start so that the cases can name the same times, and the
        // lists are emptied since the fixture lives on from case to case.
        time.set(begun);
        log.clear();
        sendingStates.clear();
        sound->recording.clear();
        sound->playedAt.clear();
        machine->recording.clear();
        sound->recording.refuseNextPlays(c.refusals);
        ASSERT_TRUE(controller->sender().sendText("E", MorseTiming(20), std::nullopt,
                                                  GlyphDisplay::earOnly, completion("text")));
        scheduler.advanceTo(begun + 5);
        EXPECT_EQ(log, c.log);
        ASSERT_EQ(sound->playedAt.size(), c.plays);
        for (std::size_t k = 0; k < c.plays; ++k) {
            EXPECT_NEAR(sound->playedAt[k], begun + 0.002 * static_cast<double>(k), 1e-9);
        }
        EXPECT_FALSE(controller->sender().isSending());
        EXPECT_EQ(sendingStates, (std::vector<bool>{true, false}));
        EXPECT_EQ(batches().back(), Batch{MachineCommand::makeLight(Light::breathe)});
        // Nothing was playing when the sound never took the send.
        const std::vector<SoundCall> calls = soundCalls();
        // With more than 10 refusals the sound never accepted anything, so there is no playback to
        // stop.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), test::soundCall(Kind::stopPlayback)),
                  c.refusals > 10 ? 0 : 1);
    }
}

TEST_F(Sending, BadRequestsAreRefusedAndLeaveARunningSendAlone) {
    struct Case {
        const char* name;
        QString text;
        MorseTiming timing;
        std::optional<std::vector<QString>> labels;
    };
    // These texts hold nothing that can be keyed, these speeds give no usable duration, or the
    // number of labels differs from the two letters of "ET".
    const std::vector<Case> cases{
        {"empty", "", MorseTiming(20), std::nullopt},
        {"spaces", "   ", MorseTiming(20), std::nullopt},
        {"unknown characters", QString::fromUtf8("#%\u00a7"), MorseTiming(20), std::nullopt},
        {"no speed", "ET", MorseTiming(0), std::nullopt},
        {"speed not a number", "ET", MorseTiming(std::numeric_limits<double>::quiet_NaN()),
         std::nullopt},
        {"infinite speed", "ET", MorseTiming(std::numeric_limits<double>::infinity()),
         std::nullopt},
        {"a label short", "ET", MorseTiming(20), std::vector<QString>{"E"}},
        {"a label too many", "ET", MorseTiming(20), std::vector<QString>{"E", "T", "X"}},
    };
    // Without a send, nothing happens at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(controller->sender().sendText(c.text, c.timing, c.labels, GlyphDisplay::shown,
                                                   completion(c.name)));
    }
    // A tape without marks is refused in the same way as a text without any.
    EXPECT_FALSE(controller->sender().sendTape(SessionTape(), completion("empty tape")));
    EXPECT_TRUE(batches().empty());
    EXPECT_TRUE(soundCalls().empty());
    EXPECT_TRUE(sendingStates.empty());

    ASSERT_TRUE(controller->sender().sendText("ET", MorseTiming(20), std::nullopt,
                                              GlyphDisplay::shown, completion("running")));
    scheduler.advanceTo(begun + 0.1);
    // Both counts are taken in the middle of a send, so a refused request that touched the sound
    // or the page would show. Requests have to be checked before the running send is cut, not
    // after.
    const std::vector<SoundCall> calls = soundCalls();
    const std::size_t sent = batches().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(controller->sender().sendText(c.text, c.timing, c.labels, GlyphDisplay::shown,
                                                   completion(c.name)));
    }
    EXPECT_FALSE(controller->sender().sendTape(SessionTape(), completion("empty tape")));
    EXPECT_TRUE(controller->sender().isSending());
    EXPECT_EQ(soundCalls(), calls);
    EXPECT_EQ(batches().size(), sent);
    scheduler.advanceTo(begun + 5);
    // Only the running send appears, ending at 10.06 + 0.48. The completions handed over with
    // refused requests are never called.
    EXPECT_EQ(log, (std::vector<std::string>{"send at 10.0000", "running completed at 10.5400"}));
    // The labels given are what prints.
    ASSERT_TRUE(
        controller->sender().sendText("ET", MorseTiming(20), std::vector<QString>{"e", "t"}));
    scheduler.advanceTo(begun + 10);
    EXPECT_EQ(controller->model().tape().glyphs().back().text, "t");
}

TEST_F(Sending, AnOutputLatencyThatIsNotANumberHoldsNothingBack) {
    for (const double latency : {std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), -1.0}) {
        SCOPED_TRACE(latency);
        machine->recording.clear();
        machine->arrivedAt.clear();
        controller->sender().setOutputLatency([latency] { return latency; });
        // The clock is not set back between the cases, so times are measured from here.
        const double start = time.now();
        ASSERT_TRUE(controller->sender().sendText("E", MorseTiming(20)));
        scheduler.advanceTo(start + 0.07);
        // The press arrives when it is performed, at the send's start.
        ASSERT_GE(machine->arrivedAt.size(), 2U);
        // The first arrival is the light, the second the press. If one of these latencies were
        // used as given, the press would come at some other time or not at all.
        EXPECT_NEAR(machine->arrivedAt[1], start + 0.06, 1e-9);
        scheduler.advanceTo(start + 5);
        const std::vector<MachineCommand> page = withoutFeed(batches());
        ASSERT_FALSE(page.empty());
        // The send still runs to its end and restores the light, so nothing stays held back.
        EXPECT_EQ(page.back(), MachineCommand::makeLight(Light::breathe));
        EXPECT_FALSE(controller->sender().isSending());
    }
}

// "EIS": E 0...0.06; I 0.24...0.42; S 0.60...0.90, its letter printing at 0.96.
TEST_F(Sending, StoppingPrintsTheLetterBeingSentOnlyWhenAsked) {
    for (const bool printingCut : {true, false}) {
        SCOPED_TRACE(printingCut);
        log.clear();
        const double start = time.now();
        // Empties the paper, so that the marks and letters counted below belong to this round
        // alone.
        controller->clear();
        ASSERT_TRUE(controller->sender().sendText("EIS", MorseTiming(20), std::nullopt,
                                                  GlyphDisplay::shown, completion("EIS")));
        // The stop comes 0.75 s into the text. S has its dits at 0.60, 0.72 and 0.84, each 0.06 s
        // long, so its second dit is sounding.
        scheduler.advanceTo(start + 0.06 + 0.75);
        controller->sender().stopSending(printingCut);
        EXPECT_FALSE(controller->sender().isSending());
        std::vector<QString> printed;
        for (const TapeGlyph& glyph : controller->model().tape().glyphs()) {
            printed.push_back(glyph.text);
        }
        EXPECT_EQ(printed, printingCut ? (std::vector<QString>{"E", "I", "S"})
                                       : (std::vector<QString>{"E", "I"}));
        // The open mark closed at the cut; the paper stops after its run-on.
        const std::vector<TapeMark>& marks = controller->model().tape().marks();
        // One mark for E, two for I, and two of the three for S, the last of them closed by the
        // stop.
        ASSERT_EQ(marks.size(), 5U);
        EXPECT_TRUE(marks.back().end.has_value());
        scheduler.advanceTo(start + 10);
        EXPECT_EQ(log, (std::vector<std::string>{"send at " + number(start),
                                                 "EIS cut at " + number(start + 0.81)}));
        // Running on adds no mark, so S's third dit was dropped along with the send.
        EXPECT_EQ(controller->model().tape().marks().size(), 5U);
    }
    // Without a send, stopping only lets the page catch up.
    const std::size_t sent = batches().size();
    // Nothing is being sent or held back here, so the call must not add a batch.
    controller->sender().stopSending(true);
    EXPECT_EQ(batches().size(), sent);
}

TEST_F(Sending, TheGlyphMarkerNamesTheFirstOfGlyphsStartingOnOneMark) {
    SessionTape tape;
    // The tape begins at 5.0 and not at 0, as a recording made in the middle of a session would.
    tape.marks = {{5.0, 0.06}, {5.24, 0.18}};
    tape.letters = {{"A", 0, 1, false}, {"B", 0, 1, false}, {"C", 1, 1, false}};
    ASSERT_TRUE(controller->sender().sendTape(tape, completion("tape")));
    scheduler.advanceTo(begun + 5);
    // A and B begin on the same mark, so only position 0 is reported for both; C follows with 2,
    // and 1 never appears.
    EXPECT_EQ(glyphs, (std::vector<std::optional<int>>{0, 2, std::nullopt}));
    // The tape is replayed from its first mark.
    ASSERT_FALSE(soundCalls().empty());
    // Moving the tape back to its first mark lets it start 0.06 s after the request instead of
    // after 5 s of silence.
    EXPECT_EQ(soundCalls().front(), playCall(tape.rebased().timeline(), begun + 0.06));
    ASSERT_EQ(log.size(), 2U);
    // Tests that the entry starts with these words; the time after them is left open.
    EXPECT_EQ(log[1].rfind("tape completed", 0), 0U) << log[1];
}

TEST_F(Sending, AControllerGoneMidSendLeavesNothingBehind) {
    ASSERT_TRUE(controller->sender().sendText("ET", MorseTiming(20), std::nullopt,
                                              GlyphDisplay::shown, completion("ET")));
    scheduler.advanceTo(begun + 0.1);
    // Destroying the controller has to cancel the scheduled steps, which would otherwise run on an
    // object that is gone. The completion is not called either, so an owner cannot count on it in
    // this case.
    controller.reset();
    scheduler.advanceTo(begun + 5);
    EXPECT_EQ(scheduler.pending(), 0U);
    EXPECT_EQ(log, (std::vector<std::string>{"send at 10.0000"}));
}

// One PARIS has 5 letters and 14 marks (4 + 2 + 3 + 2 + 3), which the counts in the tests below
// rest on.
QString paris(int words) {
    QString text;
    for (int k = 0; k < words; ++k) {
        text += QStringLiteral("PARIS ");
    }
    return text;
}

// The marks of the pieces, moved back by their offsets, are the marks of the whole.
void expectPiecesCover(const std::vector<MachineSender::Piece>& pieces,
                       const std::vector<TimedMark>& marks) {
    std::vector<TimedMark> joined;
    for (const MachineSender::Piece& piece : pieces) {
        // No piece may hold more than 4000 marks.
        EXPECT_LE(piece.timeline.marks.size(), 4000U);
        // Only a timeline left in one piece keeps its glyphs; pieces of a longer one carry marks
        // alone.
        EXPECT_TRUE(piece.timeline.glyphs.empty() || pieces.size() == 1);
        ASSERT_FALSE(piece.timeline.marks.empty());
        // Each piece counts time from its own first mark, and `offset` says where that mark lies
        // in the whole.
        EXPECT_EQ(piece.timeline.marks.front().start, 0);
        // A piece ends with its last mark, so the gap before the next piece is not part of its
        // duration.
        EXPECT_EQ(piece.timeline.duration, piece.timeline.marks.back().end());
        for (const TimedMark& mark : piece.timeline.marks) {
            joined.push_back({mark.start + piece.offset, mark.duration});
        }
    }
    // The sizes must agree before the loop below may index both lists.
    ASSERT_EQ(joined.size(), marks.size());
    for (std::size_t m = 0; m < marks.size(); ++m) {
        ASSERT_NEAR(joined[m].start, marks[m].start, 1e-9) << m;
        ASSERT_NEAR(joined[m].duration, marks[m].duration, 1e-12) << m;
    }
}

TEST(SendPieces, ALongTextIsCutAtWordStarts) {
    const MorseTimeline timeline = Encoder::timeline(paris(650), MorseTiming(20));
    // 650 words of 14 marks make 9100, more than two pieces of 4000 can hold.
    ASSERT_EQ(timeline.marks.size(), 9100U);
    const std::vector<MachineSender::Piece> pieces = MachineSender::pieces(timeline);
    ASSERT_EQ(pieces.size(), 3U);
    expectPiecesCover(pieces, timeline.marks);
    // Each piece begins on a P.
    std::size_t first = 0;
    for (const MachineSender::Piece& piece : pieces) {
        // The number of marks before a piece must be a multiple of 14, or the cut would fall
        // inside a word.
        EXPECT_EQ(first % 14, 0U);
        first += piece.timeline.marks.size();
    }
    // Short: the whole timeline with its glyphs.
    const MorseTimeline shortOne = Encoder::timeline(paris(2), MorseTiming(20));
    EXPECT_EQ(MachineSender::pieces(shortOne), (std::vector<MachineSender::Piece>{{shortOne, 0}}));
}

TEST(SendPieces, FirstMarksSkipGlyphsWithoutMarks) {
    MorseTimeline timeline;
    timeline.marks = {{0, 0.06}, {0.24, 0.06}, {0.36, 0.06}};
    timeline.glyphs = {{std::nullopt, 0, 0.06, true},
                       {std::nullopt, 0.1, 0.2, false}, // no mark inside
                       {std::nullopt, 0.24, 0.42, false},
                       {std::nullopt, 0.24 + 1e-10, 0.42, false}, // starts on the same mark
                       {std::nullopt, 0.5, 0.6, false}};
    // The glyph from 0.1 to 0.2 lies between two marks, and the last one begins after the final
    // mark at 0.36, so both get none. The third spans two marks and gets the first of them, and a
    // start off by 1e-10 still counts as the same mark.
    EXPECT_EQ(MachineSender::firstMarks(timeline),
              (std::vector<std::optional<std::size_t>>{0, std::nullopt, 1, 1, std::nullopt}));
}

// Each later piece goes to the sound 0.005 s after the previous one's last mark, or 0.9 s before
// its own start when that is later (long word gaps).
TEST_F(Sending, ALongTextIsHandedOverPieceByPiece) {
    // The two speeds bring out the two rules: at plain 20 wpm a word gap is 7 * 0.06 = 0.42 s,
    // shorter than the 0.9 s lead, while the slower effective speed stretches the gaps beyond it.
    for (const MorseTiming& timing : {MorseTiming(20), MorseTiming(20, 8)}) {
        SCOPED_TRACE(timing.effectiveWPM.value_or(20));
        log.clear();
        sound->playedAt.clear();
        sound->recording.clear();
        // Empties the session's record, which is counted at the end of each round.
        controller->restartSession();
        const double start = time.now();
        const QString text = paris(300);
        const MorseTimeline timeline = Encoder::timeline(text, timing);
        const std::vector<MachineSender::Piece> pieces = MachineSender::pieces(timeline);
        // 300 words make 4200 marks, just over one piece.
        ASSERT_EQ(pieces.size(), 2U);
        ASSERT_TRUE(controller->sender().sendText(text, timing, std::nullopt, GlyphDisplay::shown,
                                                  completion("long")));
        scheduler.advanceTo(start + timeline.duration + 10);

        const double t0 = start + 0.06;
        const double afterFirst = t0 + pieces[0].timeline.duration + 0.005;
        const double aheadOfSecond = t0 + pieces[1].offset - 0.9;
        // Makes sure each speed really exercises its own rule, since the maximum below would hide
        // it if one rule decided both rounds.
        EXPECT_EQ(afterFirst > aheadOfSecond, timing.effectiveWPM == std::nullopt);
        ASSERT_EQ(sound->playedAt.size(), 2U);
        EXPECT_NEAR(sound->playedAt[0], start, 1e-9);
        EXPECT_NEAR(sound->playedAt[1], std::max(afterFirst, aheadOfSecond), 1e-6);
        std::vector<SoundCall> plays;
        for (const SoundCall& call : soundCalls()) {
            if (call.kind == Kind::play) {
                plays.push_back(call);
            }
        }
        ASSERT_EQ(plays.size(), 2U);
        EXPECT_EQ(plays[0], playCall(pieces[0].timeline, t0));
        // The second piece is asked for at its place in the whole text, counted from the send's
        // original start. The moment of the hand-over therefore does not shift the rhythm.
        EXPECT_EQ(plays[1], playCall(pieces[1].timeline, t0 + pieces[1].offset));
        ASSERT_EQ(log.size(), 2U);
        EXPECT_EQ(log[1].rfind("long completed", 0), 0U) << log[1];
        // 300 words of 5 letters: the picture follows the whole text, although the pieces given to
        // the sound carry no glyphs.
        EXPECT_EQ(controller->model().session().letters.size(), 1500U);
    }
}

TEST_F(Sending, ALongTapeGoesInThreePiecesAndAStopCancelsTheRest) {
    const MorseTimeline timeline = Encoder::timeline(paris(643), MorseTiming(20));
    const SessionTape tape(timeline, PlaybackScript::tapeLabels(timeline));
    // 643 words of 14 marks, which again need three pieces.
    ASSERT_EQ(tape.marks.size(), 9002U);
    const SessionTape rebased = tape.rebased();
    const std::vector<MachineSender::Piece> pieces = MachineSender::pieces(rebased);
    ASSERT_EQ(pieces.size(), 3U);
    expectPiecesCover(pieces, rebased.timeline().marks);

    // Run to the end once: three hand-overs, each 0.005 s after the previous piece.
    ASSERT_TRUE(controller->sender().sendTape(tape, completion("whole")));
    // A word lasts 50 units or 3 s, so the tape takes about 1929 s and an hour is enough to finish
    // it.
    scheduler.advanceTo(begun + 3600);
    const double t0 = begun + 0.06;
    ASSERT_EQ(sound->playedAt.size(), 3U);
    for (std::size_t p = 1; p < 3; ++p) {
        EXPECT_NEAR(sound->playedAt[p],
                    t0 + pieces[p - 1].offset + pieces[p - 1].timeline.duration + 0.005, 1e-6);
    }
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[1].rfind("whole completed", 0), 0U) << log[1];

    // Stopped between the second and third hand-overs.
    log.clear();
    sound->playedAt.clear();
    const double start = time.now();
    ASSERT_TRUE(controller->sender().sendTape(tape, completion("stopped")));
    // One second into the second piece: its hand-over is done and the third is still many minutes
    // away.
    scheduler.advanceTo(start + 0.06 + pieces[1].offset + 1);
    ASSERT_EQ(sound->playedAt.size(), 2U);
    controller->sender().stopSending();
    scheduler.advanceTo(start + 3600);
    // The third hand-over was already planned when the send was stopped, so the stop has to
    // withdraw it.
    EXPECT_EQ(sound->playedAt.size(), 2U);
    ASSERT_EQ(log.size(), 2U);
    EXPECT_EQ(log[1].rfind("stopped cut", 0), 0U) << log[1];
}

TEST_F(Sending, AHandoverRefusedElevenTimesAbandonsTheSend) {
    const QString text = paris(300);
    const std::vector<MachineSender::Piece> pieces =
        MachineSender::pieces(Encoder::timeline(text, MorseTiming(20)));
    ASSERT_EQ(pieces.size(), 2U);
    // These are the two sides of the limit: after 10 refusals the eleventh try is accepted, after
    // 11 none is left.
    for (const int refusals : {10, 11}) {
        SCOPED_TRACE(refusals);
        log.clear();
        sound->playedAt.clear();
        sound->recording.clear();
        const double t0 = time.now() + 0.06;
        const double due = t0 + pieces[0].timeline.duration + 0.005;
        ASSERT_TRUE(controller->sender().sendText(text, MorseTiming(20), std::nullopt,
                                                  GlyphDisplay::earOnly, completion("long")));
        // The refusals are set only now, so the first piece has been accepted and just the
        // hand-over of the second is refused.
        scheduler.advanceTo(due - 0.01);
        sound->recording.refuseNextPlays(refusals);
        scheduler.advanceTo(due + 0.1);
        // One request for the first piece and 11 for the second. The tries are 0.002 s apart, so
        // the last comes 0.02 s after the hand-over was due.
        ASSERT_EQ(sound->playedAt.size(), 12U);
        EXPECT_NEAR(sound->playedAt.back(), due + 0.02, 1e-6);
        // Every try asks for the same start.
        EXPECT_EQ(soundCalls()[11],
                  playCall(pieces[1].timeline, t0 + pieces[1].offset, refusals == 10));
        if (refusals == 11) {
            ASSERT_EQ(log.size(), 2U);
            EXPECT_EQ(log[1], "long cut at " + number(due + 0.02));
            EXPECT_FALSE(controller->sender().isSending());
            // The sound did accept the first piece, so this time giving up includes stopping the
            // playback.
            EXPECT_EQ(soundCalls().back(), test::soundCall(Kind::stopPlayback));
        } else {
            EXPECT_EQ(log.size(), 1U);
            EXPECT_TRUE(controller->sender().isSending());
            // Ends the send so that the next round starts with the sender idle; the stop calls the
            // completion at once, which adds the second log entry.
            controller->sender().stopSending();
            EXPECT_EQ(log.size(), 2U);
        }
    }
}

} // namespace
} // namespace kestrune
