#include "MorseApp/Instrument/InstrumentController.h"

#include "MorseApp/Support/ControllerTesting.h"
#include "MorseCore/MorseTable.h"
#include "Support/FakeTime.h"
#include "Support/InstrumentPrinters.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kestrune {
namespace {

using Call = SoundCall::Kind;
using test::Batch;

MorseCode code(const char* text) {
    return *MorseTable::parse(QString::fromLatin1(text));
}

using test::Heard;
using test::motorCall;

struct Controller : testing::Test {
    test::FakeClock time;
    test::FakeScheduler scheduler{time};
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    std::shared_ptr<RecordingMachine> machine = std::make_shared<RecordingMachine>();
    std::unique_ptr<InstrumentController> controller = make(straight());
    Heard heard;
    ListenerToken token = controller->subscribe(Surface::harness, heard.listener());

    static InstrumentSettings straight() {
        return InstrumentSettings(MorseTiming(18, 8), KeyingMode::makeStraight());
    }

    std::unique_ptr<InstrumentController> make(const InstrumentSettings& settings) {
        return std::make_unique<InstrumentController>(InstrumentModel(settings), sound, machine,
                                                      time.clock(), scheduler.scheduler());
    }

    void keyAt(bool down, double t) {
        scheduler.advanceTo(t);
        controller->key(RoutedKey::makeStraight(down), t);
    }
    // Presses of the given lengths, each after the given gap, from `start`.
    double keyPresses(double start, std::initializer_list<double> presses, double gap = 0.15) {
        double t = start;
        for (const double press : presses) {
            keyAt(true, t);
            keyAt(false, t + press);
            t += press + gap;
        }
        return t - gap;
    }
};

TEST_F(Controller, KeyingKByHandSoundsPrintsDeliversAndTranscribes) {
    // Dah, dit, dah with gaps of 0.16 s, off the 1/30 s grid of the ticks.
    const std::vector<std::pair<double, double>> presses{{0, 0.45}, {0.61, 0.76}, {0.91, 1.36}};
    for (const auto& [down, up] : presses) {
        keyAt(true, down);
        keyAt(false, up);
    }
    scheduler.advanceTo(5);

    EXPECT_EQ(sound->calls(), test::letterSound(3));
    // The letter closes on the first tick two dits (0.30 s) after the last release: 1.6667.
    test::expectBatches(machine->batches(),
                        test::letterBatches({0, 0.45, 0.61, 0.76, 0.91, 1.36}, 50, "K"));

    const double runOnEnd = 1.36 + 0.9972826086956523;
    const std::vector<double>& delays = scheduler.requestedDelays();
    ASSERT_GE(delays.size(), 3u);
    EXPECT_NEAR(delays[delays.size() - 2], runOnEnd - 70 / 30.0, 1e-9);
    EXPECT_NEAR(delays.back(), 1.36 + 1.5 - runOnEnd, 1e-9);
    for (std::size_t k = 0; k + 2 < delays.size(); ++k) {
        EXPECT_NEAR(delays[k], 1 / 30.0, 1e-12) << k;
    }
    EXPECT_EQ(scheduler.pending(), 0u); // nothing moves any more: no tick

    EXPECT_EQ(heard.log,
              (std::vector<std::string>{"down 0.0000", "up 0.0000+0.4500", "down 0.6100",
                                        "up 0.6100+0.1500", "down 0.9100", "up 0.9100+0.4500",
                                        "letter -.-", "text K", "text gap"}));
    EXPECT_EQ(controller->text(), "K ");
    EXPECT_EQ(controller->morse(), "-.-");
    EXPECT_EQ(controller->current(), "");
    EXPECT_TRUE(controller->canClear());
    EXPECT_TRUE(controller->stageHasMarks());
}

TEST_F(Controller, PublishesTheCodeBeingKeyedAndOnlyChanges) {
    std::vector<QString> currents;
    const Subscription currentSubscription = controller->state().subscribePart(
        [](const InstrumentState& state) { return state.current; },
        [&](const QString& current) { currents.push_back(current); });
    std::vector<bool> clearable;
    const Subscription clearSubscription = controller->state().subscribePart(
        [](const InstrumentState& state) { return state.canClear; },
        [&](bool canClear) { clearable.push_back(canClear); });
    // Only the changes from here on.
    currents.clear();
    clearable.clear();
    keyPresses(0, {0.45, 0.15});
    scheduler.advanceTo(0.8);
    EXPECT_EQ(currents, (std::vector<QString>{QString::fromUtf8("–"), QString::fromUtf8("–·")}));
    scheduler.advanceTo(5);
    EXPECT_EQ(currents.back(), "");
    EXPECT_EQ(controller->text(), "N ");
    EXPECT_EQ(clearable, std::vector<bool>{true});
    controller->clear();
    EXPECT_EQ(controller->text(), "");
    EXPECT_EQ(clearable, (std::vector<bool>{true, false}));
    EXPECT_FALSE(controller->stageHasMarks());
    EXPECT_EQ(machine->batches().back(), Batch{MachineCommand::makeClearTape()});
}

TEST_F(Controller, KeysOutsideTheKeyingModeDoNothing) {
    struct Case {
        KeyingMode keying;
        RoutedKey key;
    };
    const std::vector<Case> cases{
        {KeyingMode::makeStraight(), RoutedKey::makeDit(true)},
        {KeyingMode::makeStraight(), RoutedKey::makeDah(true)},
        {KeyingMode::makeStraight(), RoutedKey::makeConsume()},
        {KeyingMode::makeStraight(), RoutedKey::makePass()},
        {KeyingMode::makePaddles(IambicMode::b), RoutedKey::makeStraight(true)},
        {KeyingMode::makePaddles(IambicMode::b), RoutedKey::makeConsume()},
        {KeyingMode::makePaddles(IambicMode::a), RoutedKey::makePass()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.key));
        controller = make(InstrumentSettings(MorseTiming(20), c.keying));
        sound->clear();
        machine->clear();
        int presses = 0;
        QObject::connect(controller.get(), &InstrumentController::pressed, [&] { ++presses; });
        controller->key(c.key, 0);
        EXPECT_TRUE(sound->calls().empty());
        EXPECT_TRUE(machine->batches().empty());
        EXPECT_EQ(presses, 0);
        EXPECT_EQ(scheduler.pending(), 0u);
    }
}

TEST_F(Controller, OnPressFollowsAcceptedPressesOnly) {
    int presses = 0;
    QObject::connect(controller.get(), &InstrumentController::pressed, [&] {
        ++presses;
        // The press has been performed by then.
        EXPECT_EQ(machine->batches().back().front(), MachineCommand::makePress());
    });
    keyPresses(0, {0.1, 0.1});
    EXPECT_EQ(presses, 2);
}

TEST_F(Controller, CalibrationLetterEntersTheTranscriptWithItsWholeCode) {
    controller->calibrate(code(".-"), "A");
    keyPresses(0, {0.1, 0.3}, 0.1);
    // The run closes on its last release, before any `current` shows the dah.
    const std::vector<Transcript::Entry> entries{Transcript::Entry::makeLetter("A", code(".-"))};
    EXPECT_EQ(controller->transcript().entries(), entries);
    EXPECT_EQ(controller->morse(), ".-");
    ASSERT_EQ(heard.letters.size(), 1u);
    EXPECT_EQ(heard.letters[0].code, code(".-"));
    EXPECT_EQ(heard.log.back(), "calibrated 0.1000");
}

TEST_F(Controller, ProsignSkIsWrittenInBrackets) {
    // ...-.- at a dit of 0.15 s.
    keyPresses(0, {0.15, 0.15, 0.15, 0.45, 0.15, 0.45});
    scheduler.advance(5);
    EXPECT_EQ(controller->text(), "<SK> ");
    EXPECT_EQ(controller->morse(), "...-.-");
}

TEST_F(Controller, NotTranscribingStillDeliversLetters) {
    controller->route(InstrumentRouting{.transcribing = false});
    keyPresses(0, {0.15});
    scheduler.advance(5);
    EXPECT_EQ(controller->text(), "");
    EXPECT_EQ(heard.log, (std::vector<std::string>{"down 0.0000", "up 0.0000+0.1500", "letter .",
                                                   "text E", "text gap"}));
}

TEST_F(Controller, DeleteDropsTheCodeBeingKeyedThenTheLastLetter) {
    keyPresses(0, {0.15});
    scheduler.advanceTo(1);
    keyPresses(1, {0.45});
    scheduler.advanceTo(2.5);
    EXPECT_EQ(controller->text(), "ET");
    keyAt(true, 3);
    keyAt(false, 3.15);
    EXPECT_EQ(controller->current(), QString::fromUtf8("·"));
    controller->deleteLastLetter();
    EXPECT_EQ(controller->current(), "");
    EXPECT_EQ(controller->text(), "ET "); // the word gap came before the press
    controller->deleteLastLetter();
    EXPECT_EQ(controller->text(), "E");
}

TEST_F(Controller, TapTransitionsOfAnOldGenerationAreDropped) {
    int presses = 0;
    QObject::connect(controller.get(), &InstrumentController::pressed, [&] { ++presses; });
    controller->tapKeyer().key(true, 0);
    QCoreApplication::processEvents();
    // The tap keyer sounded the press; the controller adds only the printer and the motor.
    EXPECT_EQ(sound->calls(),
              (std::vector<SoundCall>{SoundCall::make(Call::keyDown),
                                      SoundCall::make(Call::printerTick), motorCall(true)}));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(heard.log, std::vector<std::string>{"down 0.0000"});

    // A release still on its way when the hand is released is dropped: the reset lifted the key.
    scheduler.advanceTo(0.1);
    controller->tapKeyer().key(false, 0.1);
    controller->releaseAll();
    QCoreApplication::processEvents();
    const std::vector<SoundCall> after = sound->calls();
    EXPECT_EQ(std::vector<SoundCall>(after.begin() + 3, after.end()),
              (std::vector<SoundCall>{SoundCall::make(Call::keyUp)}));
    EXPECT_EQ(heard.log, (std::vector<std::string>{"down 0.0000", "up 0.0000+0.1000"}));
    controller->tapTransition({false, 0.2, 0});
    EXPECT_EQ(heard.log.size(), 2u);
}

TEST_F(Controller, ATickWaitsForAnEdgeStillOnItsWayFromTheKeyingThread) {
    // A dit, then the dah of the same letter 0.15 s later: the main thread is late to take the
    // dah, and its tick clock runs past the letter gap (two dits of 0.15 s) meanwhile.
    controller->tapKeyer().key(true, 0);
    QCoreApplication::processEvents();
    scheduler.advanceTo(0.15);
    controller->tapKeyer().key(false, 0.15);
    QCoreApplication::processEvents();
    controller->tapKeyer().key(true, 0.3);
    scheduler.advanceTo(0.8);
    EXPECT_EQ(controller->text(), "");
    QCoreApplication::processEvents();
    controller->tapKeyer().key(false, 0.75);
    QCoreApplication::processEvents();
    scheduler.advanceTo(5);
    EXPECT_EQ(controller->text(), "A ");

    // With nothing on its way, a tick closes the letter as before.
    controller->tapKeyer().key(true, 6);
    QCoreApplication::processEvents();
    controller->tapKeyer().key(false, 6.15);
    QCoreApplication::processEvents();
    scheduler.advanceTo(6.6);
    EXPECT_EQ(controller->text(), "A E");
}

TEST_F(Controller, EverySingleDitOfAReturningUserClosesOnItsLetterGapWhateverTheRestBefore) {
    // A returning user's instrument (22 wpm, 8 wpm effective, a hand unit of 0.11 s) keys single
    // dits with rests of 0.7 to 6 s. After a rest past the motor's run-on (1 s) the instrument
    // rests with only the word gap's tick armed, seconds ahead; a press before it falls due must
    // still get its letter closed on the letter gap, on either road an edge takes.
    const std::vector<double> rests{0.7, 3.0, 3.0, 3.0, 1.2, 6.0, 2.0, 0.9, 4.0, 1.5, 2.5, 1.1};
    for (const bool thread : {false, true}) {
        SCOPED_TRACE(thread ? "edges from the keying thread" : "edges keyed here");
        controller = std::make_unique<InstrumentController>(
            InstrumentModel(InstrumentSettings(MorseTiming(22, 8), KeyingMode::makeStraight()),
                            std::nullopt, 0.11),
            sound, machine, time.clock(), scheduler.scheduler());
        std::vector<double> lettersAt;
        InstrumentListener listener;
        listener.letter = [&](const TimedLetter&) { lettersAt.push_back(time.now()); };
        const ListenerToken letters = controller->subscribe(Surface::harness, listener);
        const auto edge = [&](bool down, double t) {
            scheduler.advanceTo(t);
            if (thread) {
                controller->tapKeyer().key(down, t);
                QCoreApplication::processEvents();
            } else {
                controller->key(RoutedKey::makeStraight(down), t);
            }
        };

        double t = time.now() + 1;
        for (std::size_t k = 0; k < rests.size(); ++k) {
            SCOPED_TRACE("dit " + std::to_string(k) + " after a rest of " +
                         std::to_string(rests[k]) + " s");
            t += rests[k];
            edge(true, t);
            edge(false, t + 0.11);
            // The letter gap is two of the hand's dits; a tick falls every 1/30 s.
            const double due = t + 0.11 + 2 * controller->handUnit();
            const std::size_t before = lettersAt.size();
            scheduler.advanceTo(due + InstrumentController::tickInterval + 1e-9);
            ASSERT_EQ(lettersAt.size(), before + 1)
                << "no letter " << (time.now() - t - 0.11) << " s after the key up";
            EXPECT_TRUE(controller->text().endsWith(u'E')) << controller->text().toStdString();
            t += 0.11;
        }
        scheduler.advance(10);
        EXPECT_EQ(controller->text().count('E'), static_cast<qsizetype>(rests.size()));
        EXPECT_EQ(scheduler.pending(), 0u); // at rest, nothing is armed
    }
}

TEST_F(Controller, PaddleTransitionsNeedTheirGenerationAndPaddleKeying) {
    const InstrumentSettings paddles(MorseTiming(20), KeyingMode::makePaddles(IambicMode::b));
    controller->apply(paddles);
    // The configured keyer starts generation 1.
    controller->paddleTransition({true, 0, 0});
    EXPECT_TRUE(heard.log.empty());
    controller->paddleTransition({true, 0, 1});
    controller->paddleTransition({false, 0.06, 1});
    EXPECT_EQ(heard.log, (std::vector<std::string>{"down 0.0000", "up 0.0000+0.0600"}));
    // Sounded by the keyer: the controller only ticks the printer and runs the motor.
    EXPECT_EQ(sound->calls(),
              (std::vector<SoundCall>{SoundCall::make(Call::printerTick), motorCall(true)}));

    controller->apply(paddles); // the settings in force: the keyer is not restarted
    controller->paddleTransition({true, 0.12, 1});
    EXPECT_EQ(heard.log.size(), 3u);
    controller->paddleTransition({false, 0.18, 1});

    // Switched to straight keying, a transition of the current generation is dropped too.
    controller->apply(straight());
    controller->paddleTransition({true, 0.3, 2});
    controller->paddleTransition({true, 0.3, 1});
    EXPECT_EQ(heard.log.size(), 4u);
}

TEST_F(Controller, KnobKeysOnlyWhenAllowedAndIsLetGoWhenTheMouseUpWasLost) {
    controller->route(InstrumentRouting{.knobKeys = false});
    controller->knob(true);
    EXPECT_TRUE(sound->calls().empty());
    controller->route(InstrumentRouting{.knobKeys = true});

    bool mouseDown = true;
    controller->setPrimaryMouseDown([&] { return mouseDown; });
    int whileDown = 0;
    QObject::connect(controller.get(), &InstrumentController::leverHeld, [&] { ++whileDown; });
    controller->machineEvent(MachineEvent::makeKnob(true));
    scheduler.advanceTo(0.2);
    EXPECT_EQ(heard.log, std::vector<std::string>{"down 0.0000"});
    EXPECT_EQ(whileDown, 6);
    mouseDown = false; // the mouse-up went elsewhere: the next tick lets go at its own time
    scheduler.advanceTo(0.25);
    EXPECT_EQ(heard.log, (std::vector<std::string>{"down 0.0000", "up 0.0000+0.2333"}));
    EXPECT_EQ(sound->calls().back(), SoundCall::make(Call::keyUp));
}

TEST_F(Controller, ReleaseAllLiftsAHeldKeyWithItsSound) {
    keyAt(true, 0);
    scheduler.advanceTo(0.2);
    controller->releaseAll();
    EXPECT_EQ(
        sound->calls(),
        (std::vector<SoundCall>{SoundCall::make(Call::keyDown), SoundCall::make(Call::printerTick),
                                motorCall(true), SoundCall::make(Call::keyUp)}));
    EXPECT_EQ(heard.log, (std::vector<std::string>{"down 0.0000", "up 0.0000+0.2000"}));
    keyAt(false, 0.3); // the key's own release comes later and changes nothing
    EXPECT_EQ(sound->calls().size(), 4u);
}

TEST_F(Controller, ActiveSurfaceDecidesWhoHears) {
    Heard write;
    Heard learn;
    ListenerToken writeToken = controller->subscribe(Surface::write, write.listener());
    ListenerToken learnToken = controller->subscribe(Surface::learn, learn.listener());
    controller->route(InstrumentRouting{.surface = Surface::write});
    keyPresses(0, {0.15});
    scheduler.advance(3);
    EXPECT_EQ(write.log, heard.log);
    EXPECT_TRUE(learn.log.empty());

    // A released token hears nothing more.
    writeToken = ListenerToken();
    keyPresses(4, {0.15});
    scheduler.advance(3);
    EXPECT_EQ(write.log.size(), 5u);
    EXPECT_GE(heard.log.size(), 9u);
}

TEST_F(Controller, AReleasedControllerDropsWhatIsStillOnItsWay) {
    keyAt(true, 0);
    controller->tapKeyer().key(true, 0.01);
    controller.reset(); // lifts the keyer's key, if any; its tick and transitions are orphaned
    const std::size_t made = sound->calls().size();
    QCoreApplication::processEvents();
    scheduler.advance(5);
    EXPECT_EQ(sound->calls().size(), made);
    EXPECT_EQ(heard.log, std::vector<std::string>{"down 0.0000"});
}

} // namespace
} // namespace kestrune
