/*
 * Sends a text through a real InstrumentController on a fake clock and checks what reaches the
 * sound, the page and the owner, and when. The fixture wires the controller to a sound and a page
 * that record their calls with the uptime, and gathers the owner's callbacks in lists. sendText
 * only starts the send; the rest happens as the test moves the scheduler on, so the full lists can
 * be read only after advanceTo. The expected times follow from 20 words per minute, where one unit
 * is 0.06 s.
 */
#include "MorseApp/InstrumentController.h"

#include "MorseApp/ControllerTesting.h"
#include "MorseApp/HostClock.h"
#include "MorseCore/Encoder.h"
#include "Support/FakeTime.h"
#include "Support/InstrumentPrinters.h"
#include "Support/SessionTapePrinters.h"

#include <gtest/gtest.h>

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

// Not zero, so that an uptime and a time counted from the start of a send differ in the expected
// values.
constexpr double begun = 10; // the fake uptime at which every test starts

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
        // Noted before the call goes on, so a play that the recording refuses is noted too. This
        // is when play was asked for, not when the sound is to begin, which is hostTime.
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
    call.hostTime = HostClock::hostTime(uptime);
    call.accepted = accepted;
    return call;
}

// The page commands without the paper's feed, which every tick adds.
std::vector<MachineCommand> withoutFeed(const std::vector<Batch>& batches) {
    // Joins the batches in order and drops where each one ended, so a test can compare the
    // commands without fixing how they were grouped.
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

// Members are built in the order they stand: the scheduler takes the clock, and the controller
// takes the clock, the scheduler, the sound and the page, so it must come after them.
struct Sending : testing::Test {
    test::FakeClock time{begun};
    test::FakeScheduler scheduler{time};
    std::shared_ptr<TimedSound> sound = std::make_shared<TimedSound>(time.clock());
    std::shared_ptr<TimedMachine> machine = std::make_shared<TimedMachine>(time.clock());
    std::unique_ptr<InstrumentController> controller = std::make_unique<InstrumentController>(
        InstrumentModel(straight()), sound, machine, time.clock(), scheduler.scheduler());
    // What the owner of a send hears, in order, with the uptime.
    std::vector<std::string> log;
    // The index of the letter being sent, then nullopt once the send is over: "ET" gives 0, 1,
    // nullopt.
    std::vector<std::optional<int>> glyphs;
    std::vector<bool> sendingStates;

    Sending() {
        controller->onSend = [this] { log.push_back("send at " + number(time.now())); };
        controller->onSendingGlyph = [this](std::optional<int> glyph) { glyphs.push_back(glyph); };
        QObject::connect(controller.get(), &InstrumentController::isSendingChanged,
                         [this](bool sending) { sendingStates.push_back(sending); });
    }

    InstrumentController::SendCompletion completion(const std::string& name) {
        // name is captured by value because the callback runs after the argument is gone.
        return [this, name](bool completed) {
            log.push_back(name + (completed ? " completed at " : " cut at ") + number(time.now()));
        };
    }
    static std::string number(double value) { return test::Heard::number(value); }

    std::vector<SoundCall> soundCalls() const { return sound->recording.calls(); }
    const std::vector<Batch>& batches() const { return machine->recording.batches(); }
};

MorseTimeline timelineOf(const char* text, const MorseTiming& timing = MorseTiming(20)) {
    return Encoder::timeline(QString::fromLatin1(text), timing);
}

// "ET" at 20 wpm: E is 0...0.06, T is 0.24...0.42; each letter prints one unit after its last
// mark; the send starts 0.06 s after it is asked for.
TEST_F(Sending, ATextPlaysInSoundAndPictureAndCompletesOnce) {
    const MorseTimeline timeline = timelineOf("ET");
    ASSERT_TRUE(controller->sendText("ET", MorseTiming(20), std::nullopt, GlyphDisplay::shown,
                                     completion("ET")));
    EXPECT_TRUE(controller->isSending());
    EXPECT_EQ(batches(), (std::vector<Batch>{{MachineCommand::makeLight(Light::dim)}}));

    // Far past the end at 10.54, so that a second completion or a late command would show up in
    // the lists.
    scheduler.advanceTo(begun + 5);
    const double t0 = begun + 0.06;
    // The send is announced when it is asked for, at 10, but completes at 10.06 + 0.48 = 10.54: T
    // ends at 0.42 and its letter prints one unit, 0.06, later.
    EXPECT_EQ(
        log, (std::vector<std::string>{"send at 10.0000", "ET completed at " + number(t0 + 0.48)}));
    EXPECT_EQ(sendingStates, (std::vector<bool>{true, false}));
    EXPECT_FALSE(controller->isSending());
    EXPECT_EQ(glyphs, (std::vector<std::optional<int>>{0, 1, std::nullopt}));
    // play is asked for at 10 with a start at 10.06, so the sound gets the whole timeline 0.06 s
    // ahead.
    EXPECT_EQ(sound->playedAt, (std::vector<double>{begun}));
    // stopPlayback comes even though the timeline has run to its end, and the motor goes off last.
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

} // namespace
} // namespace kestrune
