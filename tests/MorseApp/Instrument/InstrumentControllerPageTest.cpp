/*
 * Tests what the controller tells the machine page and what it keeps to tell it again. The fixture
 * joins a real controller to recording sound and page drivers and a fake clock, so time passes
 * only when a test moves the scheduler. The central case is the ready event, which must bring the
 * page the whole state as one batch; the other tests check which requests send a command, which
 * are ignored, and which reach the model. Times become paper lengths at 4.6 cm per second.
 */
#include "MorseApp/Instrument/InstrumentController.h"

#include "MorseApp/Support/ControllerTesting.h"
#include "MorseCore/MorseTable.h"
#include "MorseMachine/Finish.h"
#include "Support/FakeTime.h"
#include "Support/InstrumentPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune {
namespace {

using test::Batch;
using Light = MachineCommand::LightMode;

// The parse result is used without a check, so the text must be valid Morse.
MorseCode code(const char* text) {
    return *MorseTable::parse(QString::fromLatin1(text));
}

// With a straight key the edges come from the test's own calls, and no keyer adds any.
InstrumentSettings straight() {
    return InstrumentSettings(MorseTiming(18, 8), KeyingMode::makeStraight());
}

// The order of the members matters: `controller` is built from the four above it, and `token`
// subscribes `heard`, which therefore has to exist first.
struct PageState : testing::Test {
    test::FakeClock time;
    test::FakeScheduler scheduler{time};
    std::shared_ptr<RecordingSound> sound = std::make_shared<RecordingSound>();
    std::shared_ptr<RecordingMachine> machine = std::make_shared<RecordingMachine>();
    std::unique_ptr<InstrumentController> controller = make(InstrumentModel(straight()));
    test::Heard heard;
    ListenerToken token = controller->subscribe(Surface::harness, heard.listener());

    // A controller made later shares the same recorders and clock, so its output follows on in the
    // same lists.
    std::unique_ptr<InstrumentController> make(InstrumentModel model) {
        return std::make_unique<InstrumentController>(std::move(model), sound, machine,
                                                      time.clock(), scheduler.scheduler());
    }
    void keyAt(bool down, double t) {
        // Actions due before the edge run first, so the controller sees the clock and the edge at
        // the same time. Calls have to come with rising times.
        scheduler.advanceTo(t);
        controller->key(RoutedKey::makeStraight(down), t);
    }
};

TEST_F(PageState, ReadyResendsTheWholeStateInOrder) {
    const QString black = Finish::all().at(1).id;
    controller->page().setFinish(black);
    controller->page().setFraming(Framing::tape);
    controller->page().showGhost(code("-.-"), "K", 0.1);
    // E printed, then a press held down in the middle of the next letter.
    keyAt(true, 0);
    keyAt(false, 0.15);
    scheduler.advanceTo(0.8);
    ASSERT_EQ(controller->text(), "E");
    // This press is never released, so the paper holds a mark with a start and no end, and the
    // page has to be told that the key is down.
    keyAt(true, 1.01);
    scheduler.advanceTo(1.2);
    // Drops what was sent so far, so that the comparison holds only what the ready event causes.
    machine->clear();

    controller->machineEvent(MachineEvent::makeReady());
    // The tick first (at 1.2, the press still open), then the state as one batch.
    const double feed = 1.2 * 4.6;
    // The paper stands at 1.2 * 4.6 = 5.52 cm. E's mark runs from 0 to 0.69 cm with its letter at
    // the middle, 0.345 cm; the open mark starts at 4.646 cm. The tape is cleared before the marks
    // are drawn again, and the guide comes last.
    test::expectBatches(
        machine->batches(),
        {Batch{MachineCommand::makeFeed(feed, 4.6)},
         Batch{MachineCommand::makeFinish(black), MachineCommand::makeLight(Light::breathe),
               MachineCommand::makeClearTape(), MachineCommand::makeMarkStart(0),
               MachineCommand::makeMarkEnd(0.15 * 4.6), MachineCommand::makeMarkStart(1.01 * 4.6),
               MachineCommand::makeGlyph("E", 0.15 * 4.6 / 2), MachineCommand::makeFeed(feed, 4.6),
               MachineCommand::makePress(), MachineCommand::makeFraming(Framing::tape),
               MachineCommand::ghost(code("-.-"), 0.1, "K")}});
    // Building the state again gives the same batch, so it can be asked for without using anything
    // up.
    EXPECT_EQ(controller->page().stateCommands(), machine->batches().back());
}

TEST_F(PageState, AFreshPageGetsSilverAndAStandingPaper) {
    controller->machineEvent(MachineEvent::makeReady());
    // With no framing chosen and no guide showing, neither command is in the batch. It ends with a
    // release because no key is down.
    EXPECT_EQ(machine->batches().back(),
              (Batch{MachineCommand::makeFinish("silver"),
                     MachineCommand::makeLight(Light::breathe), MachineCommand::makeClearTape(),
                     MachineCommand::makeFeed(0, 0), MachineCommand::makeRelease()}));
}

TEST_F(PageState, ReadyLetsGoOfAHeldKnob) {
    // The mouse is reported as held throughout, so nothing in the test lets go of the knob and the
    // lift heard below comes from the ready event.
    controller->setPrimaryMouseDown([] { return true; });
    controller->machineEvent(MachineEvent::makeKnob(true));
    scheduler.advanceTo(0.1);
    controller->machineEvent(MachineEvent::makeReady());
    EXPECT_EQ(heard.log, (std::vector<std::string>{"down 0.0000", "up 0.0000+0.1000"}));
    EXPECT_EQ(machine->batches().back().back(), MachineCommand::makeRelease());
}

TEST_F(PageState, OtherPageEventsChangeNothing) {
    for (const MachineEvent& event :
         {MachineEvent::makeWebglError("no context"), MachineEvent::makeProbe(1, 2, 3),
          MachineEvent::makeKeyArea({1, 2, 3, 4}), MachineEvent::makeContextLost(),
          MachineEvent::makeContextRestored()}) {
        controller->machineEvent(event);
    }
    // Time does not move here, so an empty list also shows that these events bring no tick of
    // their own, as the ready event does.
    EXPECT_TRUE(machine->batches().empty());
    EXPECT_TRUE(sound->calls().empty());
}

TEST_F(PageState, FinishFallsBackToSilverAndIsSentOnlyWhenItChanges) {
    std::vector<QString> published;
    QObject::connect(&controller->page(), &MachinePage::finishChanged,
                     [&](const QString& finish) { published.push_back(finish); });
    const QString black = Finish::all().at(1).id;
    controller->page().setFinish("silver"); // already shown
    controller->page().setFinish(black);
    controller->page().setFinish(black);
    controller->page().setFinish("no such finish");
    controller->page().setFinish("");
    // Five calls give two batches: black once, then silver when the unknown name falls back to it.
    // Asking for what is already shown sends nothing and publishes nothing.
    EXPECT_EQ(machine->batches(), (std::vector<Batch>{{MachineCommand::makeFinish(black)},
                                                      {MachineCommand::makeFinish("silver")}}));
    EXPECT_EQ(published, (std::vector<QString>{black, "silver"}));
    EXPECT_EQ(controller->page().finish(), "silver");
}

TEST_F(PageState, GhostUnitIsClampedAndTheHandsEstimateStandsInForNone) {
    struct Case {
        std::optional<double> unit;
        double used;
    };
    // The learner's starting estimate is 0.15 s.
    const std::vector<Case> cases{{0.5, 0.2},
                                  {0.01, 0.06},
                                  {0.1, 0.1},
                                  {std::nullopt, 0.15},
                                  {std::numeric_limits<double>::quiet_NaN(), 0.06},
                                  {-1, 0.06}};
    for (const Case& c : cases) {
        machine->clear();
        controller->page().showGhost(code(".-"), "A", c.unit);
        EXPECT_EQ(machine->batches(),
                  std::vector<Batch>{{MachineCommand::ghost(code(".-"), c.used, "A")}})
            << (c.unit ? *c.unit : -99);
    }
    EXPECT_EQ(MachineCommand::ghostUnit(std::numeric_limits<double>::infinity()), 0.2);

    machine->clear();
    controller->page().clearGhost();
    controller->page().clearGhost(); // none left: nothing
    controller->page().resetView();
    EXPECT_EQ(machine->batches(), (std::vector<Batch>{{MachineCommand::makeClearGhost()},
                                                      {MachineCommand::makeViewReset()}}));
    controller->machineEvent(MachineEvent::makeReady());
    // The release is last only because no guide follows it; a guide would have closed the batch.
    EXPECT_EQ(machine->batches().back().back(), MachineCommand::makeRelease()); // no ghost
}

TEST_F(PageState, OnlyTheActiveSurfaceSetsTheExpectation) {
    const Expectation expectation{code("-.-"), 1.5};
    // Three attempts are made: with no active surface, with Write active but Learn asking, and
    // with Write asking. Only the last one is kept.
    controller->expect(expectation, Surface::learn); // no active surface
    EXPECT_FALSE(controller->expected());
    controller->route(InstrumentRouting{.surface = Surface::write});
    controller->expect(expectation, Surface::learn);
    EXPECT_FALSE(controller->expected());
    controller->expect(expectation, Surface::write);
    EXPECT_EQ(controller->expected(), expectation);
    // a new surface starts without one
    controller->route(InstrumentRouting{.surface = Surface::learn});
    EXPECT_FALSE(controller->expected());
}

TEST_F(PageState, RevealedLettersPrintWithoutEnteringTheTranscript) {
    // A model that played "E" with its letter held back.
    InstrumentModel model(straight());
    model.handle(InstrumentInput::makeMachineDown(0));
    model.handle(InstrumentInput::makeMachineUp(0.1));
    model.handle(InstrumentInput::makePrintText("E", 0.2, false));
    // The new controller takes over a model that already has a history. The old token belonged to
    // the replaced controller, so the listener has to subscribe again.
    controller = make(std::move(model));
    token = controller->subscribe(Surface::harness, heard.listener());

    controller->revealHeldGlyphs();
    ASSERT_FALSE(machine->batches().empty());
    // The mark lasted from 0 to 0.1 s, so its middle is 0.05 * 4.6 = 0.23 cm.
    EXPECT_EQ(machine->batches().front().front(), MachineCommand::makeGlyph("E", 0.1 * 4.6 / 2));
    EXPECT_EQ(controller->text(), "");
    EXPECT_TRUE(heard.log.empty());
    machine->clear();
    controller->revealHeldGlyphs(); // shown once only
    // Other commands, such as a feed, may still arrive, so only a glyph at the front would count
    // as a second showing.
    EXPECT_TRUE(machine->batches().empty() ||
                machine->batches().front().front().kind != MachineCommand::Kind::glyph);
}

TEST_F(PageState, ModelRequestsReachTheModel) {
    // endLetter closes the letter at once, before its gap.
    keyAt(true, 0);
    keyAt(false, 0.15);
    EXPECT_TRUE(controller->letterPending());
    controller->endLetter();
    EXPECT_FALSE(controller->letterPending());
    EXPECT_EQ(controller->text(), "E");

    // feedClear keeps the motor running until the paper has moved 9.2 cm past the release at
    // 0.69 cm: 4.6125 cm more than the run-on left, about 1.0027 s from now.
    scheduler.advanceTo(3);
    const std::size_t before = sound->calls().size();
    controller->feedClear(9.2);
    EXPECT_EQ(sound->calls().at(before), test::motorCall(true));
    // The stop is due near 4.003 s. At 3.95 the start is still the only new call, and by 4.1 the
    // motor is off.
    scheduler.advanceTo(3.95);
    EXPECT_EQ(sound->calls().size(), before + 1);
    scheduler.advanceTo(4.1);
    EXPECT_EQ(sound->calls().back(), test::motorCall(false));

    // A calibration run, cancelled, leaves the decoder as it was.
    const double unit = controller->handUnit();
    // Three marks are asked for and one is keyed, so the run is still open when it is cancelled.
    // Its 0.3 s press is twice as long as the first one and must leave no trace in the estimate.
    controller->calibrate(code("..."), "S");
    keyAt(true, 6);
    keyAt(false, 6.3);
    controller->cancelCalibration();
    EXPECT_EQ(controller->handUnit(), unit);

    EXPECT_TRUE(controller->stageHasMarks());
    // The session's tape and the paper are separate records: a restart empties the first and keeps
    // the marks of the second.
    controller->restartSession();
    EXPECT_TRUE(controller->sessionTape().isEmpty());
    EXPECT_FALSE(controller->stageHasMarks());
    EXPECT_FALSE(controller->model().tape().marks().empty()); // the paper stays
}

} // namespace
} // namespace kestrune
