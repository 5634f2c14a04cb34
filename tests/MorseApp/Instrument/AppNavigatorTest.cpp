/*
 * Checks that a move between places leaves the instrument as the target place needs it, whatever
 * the state before. The first tests drive the navigator over a fake that logs its calls in order
 * and collects page commands, while a table holds the routing expected for each place and loops
 * pair its rows. The last two tests put the navigator over a real controller through an adapter
 * and read its routing and recorded commands. The expected sequence is: stop sending, clear the
 * guide, route, and reset the framing last, if at all.
 */
#include "MorseApp/Instrument/AppNavigator.h"

#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseCore/MorseTable.h"
#include "Support/FakeTime.h"

#include "Support/ShellPrinters.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrune {
namespace {

// Records what the navigator does to the instrument, in order, and holds the state it sets.
class FakeInstrument final : public NavigatedInstrument {
public:
    void stopSending() override { calls.push_back("stopSending"); }
    // The call is logged in both cases, but a command goes out only while a guide is showing.
    // Tests can thus tell being asked from having something to send.
    void clearGhost() override {
        if (ghost) {
            ghost = false;
            sent.push_back({MachineCommand::makeClearGhost()});
        }
        calls.push_back("clearGhost");
    }
    // Notes the parts of the routing in the order the controller applies them.
    void route(const InstrumentRouting& routing) override {
        context = routing.keyContext;
        transcribing = routing.transcribing;
        surface = routing.surface;
        knobKeys = routing.knobKeys;
        // One route call logs these five names. Nothing in this fake stands behind
        // `clearExpectation`, so the forgetting of an expected letter is checked on the real
        // controller further down.
        calls.insert(calls.end(),
                     {"keyContext", "transcribing", "surface", "clearExpectation", "knobKeys"});
    }
    std::optional<Framing> framing() const override { return currentFraming; }
    // Sends a command even when the value stays the same, so a needless reset shows as an extra
    // entry in `sent`.
    void setFraming(Framing value) override {
        currentFraming = value;
        sent.push_back({MachineCommand::makeFraming(value)});
        calls.push_back("framing");
    }

    std::vector<std::string> calls;
    // Each inner vector is one batch, so comparing this also checks how commands are grouped.
    std::vector<std::vector<MachineCommand>> sent;
    bool ghost = false;
    KeyContext context = KeyContext::instrument;
    // Starts opposite to what every place but Write wants, as `knobKeys` does for every place but
    // Transcribe. A routing that was never applied then fails the comparison.
    bool transcribing = true;
    std::optional<Surface> surface = Surface::harness; // neither a place's value nor none
    bool knobKeys = false;
    // Starting at hero means a framing command appears only because of the places, not because of
    // the framing itself.
    std::optional<Framing> currentFraming = Framing::hero;
};

// One table row. The rows are filled by position and the two bools stand side by side, so swapping
// them would compile without complaint.
struct Expected {
    Place place;
    KeyContext context;
    std::optional<Surface> surface;
    bool transcribing;
    bool knobKeys;
};

// The list is static, so it is built once and the returned reference stays valid. Its 11 rows give
// 121 moves in the pair test; a new kind of place needs a row here to be covered.
const std::vector<Expected>& everyPlace() {
    static const std::vector<Expected> places{
        {Place::makeLearn(LearnTab::course), KeyContext::instrument, Surface::learn, false, true},
        {Place::makeLearn(LearnTab::practice), KeyContext::instrument, Surface::learn, false, true},
        {Place::makeLearn(LearnTab::progress), KeyContext::instrument, Surface::learn, false, true},
        {Place::makeLearn(LearnTab::reference), KeyContext::instrument, Surface::learn, false,
         true},
        {Place::makeLesson(3), KeyContext::instrument, Surface::learn, false, true},
        {Place::makeOnboarding(), KeyContext::instrument, Surface::onboarding, false, true},
        {Place::makeHome(), KeyContext::instrument, std::nullopt, false, true},
        {Place::makeDrill(), KeyContext::instrument, Surface::learn, false, true},
        {Place::makeWrite(), KeyContext::compose, Surface::write, true, true},
        {Place::makeTranscribe(), KeyContext::answer, std::nullopt, false, false},
        {Place::makeLibrary(), KeyContext::instrument, std::nullopt, false, true},
    };
    return places;
}

// Home is not in this group, so going from Home to a lesson resets the framing, while going from a
// lesson to a drill does not.
bool learnGroup(const Place& place) {
    return place.kind == Place::Kind::learn || place.kind == Place::Kind::lesson ||
           place.kind == Place::Kind::drill;
}

// The framing resets unless both places are in the learn group, or both are Write, or both
// are Transcribe.
bool expectReset(const Place& from, const Place& to) {
    if (learnGroup(from) && learnGroup(to)) {
        return false;
    }
    // Equal kinds alone are not enough: Home to Home gives false here, and a reset is expected.
    const bool sameLoneGroup = from.kind == to.kind && (to.kind == Place::Kind::write ||
                                                        to.kind == Place::Kind::transcribe);
    return !sameLoneGroup;
}

TEST(AppNavigator, EveryPlaceToEveryOtherSetsTheInstrumentForTheTarget) {
    for (const Expected& from : everyPlace()) {
        for (const Expected& to : everyPlace()) {
            SCOPED_TRACE(from.place.description() + " to " + to.place.description());
            // Each pair gets a new instrument and navigator, so nothing left over from the pair
            // before can make a check pass.
            FakeInstrument instrument;
            AppNavigator navigator(instrument, from.place);
            std::vector<Place> heard;
            // A subscriber hears the current place at once, which is why `heard` ends with two
            // entries. The subscription is declared after `heard` and so ends before the vector it
            // writes to.
            const Subscription subscription =
                navigator.subscribe([&heard](const Place& p) { heard.push_back(p); });

            navigator.go(to.place);

            EXPECT_EQ(instrument.context, to.context);
            EXPECT_EQ(instrument.surface, to.surface);
            EXPECT_EQ(instrument.transcribing, to.transcribing);
            EXPECT_EQ(instrument.knobKeys, to.knobKeys);
            const bool reset = expectReset(from.place, to.place);
            // The rule is asked for directly as well as observed through the commands, so a
            // failure shows whether the decision or its use went wrong.
            EXPECT_EQ(AppNavigator::resetsFraming(from.place, to.place), reset);
            std::vector<std::string> calls{"stopSending",  "clearGhost", "keyContext",
                                           "transcribing", "surface",    "clearExpectation",
                                           "knobKeys"};
            if (reset) {
                calls.push_back("framing");
                EXPECT_EQ(instrument.sent, (std::vector<std::vector<MachineCommand>>{
                                               {MachineCommand::makeFraming(Framing::hero)}}));
            } else {
                EXPECT_TRUE(instrument.sent.empty());
            }
            EXPECT_EQ(instrument.calls, calls);
            EXPECT_EQ(navigator.place(), to.place);
            EXPECT_EQ(heard, (std::vector<Place>{from.place, to.place}));
        }
    }
}

TEST(AppNavigator, AFramingOtherThanHeroIsAlwaysReset) {
    // An empty framing counts as other than hero, so it must be replaced too.
    for (const std::optional<Framing> framing :
         {std::optional(Framing::tape), std::optional<Framing>()}) {
        for (const Expected& to : everyPlace()) {
            FakeInstrument instrument;
            instrument.currentFraming = framing;
            // The learn places, Write and Transcribe are the telling rows here, since for them
            // only the framing can cause the reset. Home to Home would reset in either case.
            AppNavigator navigator(instrument, to.place); // same group: no reset of its own
            navigator.go(to.place);
            EXPECT_EQ(instrument.currentFraming, Framing::hero) << to.place.description();
            EXPECT_EQ(instrument.sent, (std::vector<std::vector<MachineCommand>>{
                                           {MachineCommand::makeFraming(Framing::hero)}}));
        }
    }
}

TEST(AppNavigator, TheGuideIsClearedWithOneCommandBeforeKeysAreRouted) {
    FakeInstrument instrument;
    instrument.ghost = true;
    AppNavigator navigator(instrument, Place::makeLesson(2));
    // The target equals the current place, yet the whole routing is applied again. No framing call
    // is expected, because the lesson stays in its group and the framing is already hero.
    navigator.go(Place::makeLesson(2));
    EXPECT_EQ(instrument.calls,
              (std::vector<std::string>{"stopSending", "clearGhost", "keyContext", "transcribing",
                                        "surface", "clearExpectation", "knobKeys"}));
    EXPECT_EQ(instrument.sent,
              (std::vector<std::vector<MachineCommand>>{{MachineCommand::makeClearGhost()}}));
    EXPECT_FALSE(instrument.ghost);
}

TEST(AppNavigator, TheLearnTabIsRememberedAcrossOtherPlaces) {
    FakeInstrument instrument;
    AppNavigator navigator(instrument, Place::makeHome());
    // Home carries no tab, so this is the value the navigator starts with.
    EXPECT_EQ(navigator.learnTab(), LearnTab::course);
    navigator.go(Place::makeLearn(LearnTab::reference));
    navigator.go(Place::makeHome());
    // A lesson belongs to the learn group but names no tab, so it must leave the remembered one
    // alone.
    navigator.go(Place::makeLesson(4));
    EXPECT_EQ(navigator.learnTab(), LearnTab::reference);
    navigator.go(Place::makeLearn(LearnTab::progress));
    EXPECT_EQ(navigator.learnTab(), LearnTab::progress);
}

TEST(AppNavigator, PlacesAreEqualByCaseAndTheirOwnPayload) {
    EXPECT_EQ(Place::makeLesson(3), Place::makeLesson(3));
    EXPECT_NE(Place::makeLesson(3), Place::makeLesson(4));
    EXPECT_EQ(Place::makeLearn(LearnTab::course), Place::makeLearn(LearnTab::course));
    EXPECT_NE(Place::makeLearn(LearnTab::course), Place::makeLearn(LearnTab::reference));
    EXPECT_NE(Place::makeHome(), Place::makeLibrary());
    Place home = Place::makeHome();
    home.chapter = 9; // payloads of other cases do not count
    EXPECT_EQ(home, Place::makeHome());
}

} // namespace
} // namespace kestrune

namespace kestrune {
namespace {

// The navigator over the real instrument controller: the page hears the guide and framing
// commands, and keys and letters go where the place wants them.
TEST(AppNavigatorOnController, EveryPlaceRoutesTheControllersKeysAndLetters) {
    test::FakeClock time;
    test::FakeScheduler scheduler(time);
    auto machine = std::make_shared<RecordingMachine>();
    InstrumentController controller(
        InstrumentModel(InstrumentSettings(MorseTiming(18, 8), KeyingMode::makeStraight())),
        std::make_shared<RecordingSound>(), machine, time.clock(), scheduler.scheduler());
    // The navigation refers to the controller and the navigator to the navigation. Declared in
    // this order, they are destroyed users first.
    ControllerNavigation navigation(controller);
    AppNavigator navigator(navigation, Place::makeHome());

    // The navigator is kept through the loop, so each place is entered from the row before it and
    // the first one from Home.
    for (const Expected& to : everyPlace()) {
        SCOPED_TRACE(to.place.description());
        // A guide and a tape framing are put up before each move, so both commands are due at
        // every row, also between two learn tabs where the group alone would ask for no reset.
        controller.page().showGhost(*MorseTable::parse(QStringLiteral("-.-")), QStringLiteral("K"),
                                    0.1);
        controller.page().setFraming(Framing::tape);
        const std::size_t before = machine->commands().size();
        navigator.go(to.place);
        // Taking one copy makes both iterators below belong to the same vector. The first `before`
        // commands, which include the guide and framing just set, are skipped.
        const std::vector<MachineCommand> all = machine->commands();
        EXPECT_EQ(std::vector<MachineCommand>(all.begin() + static_cast<long>(before), all.end()),
                  (std::vector<MachineCommand>{MachineCommand::makeClearGhost(),
                                               MachineCommand::makeFraming(Framing::hero)}));
        EXPECT_EQ(controller.routing().keyContext, to.context);
        EXPECT_EQ(controller.routing().surface, to.surface);
        EXPECT_EQ(controller.routing().transcribing, to.transcribing);
        EXPECT_EQ(controller.routing().knobKeys, to.knobKeys);
        EXPECT_EQ(controller.page().framing(), Framing::hero);
        EXPECT_FALSE(controller.expected());
    }
}

TEST(AppNavigatorOnController, AnExpectedLetterIsForgottenAlsoOnTheSamePlace) {
    test::FakeClock time;
    test::FakeScheduler scheduler(time);
    InstrumentController controller(
        InstrumentModel(InstrumentSettings(MorseTiming(18, 8), KeyingMode::makeStraight())),
        std::make_shared<RecordingSound>(), std::make_shared<RecordingMachine>(), time.clock(),
        scheduler.scheduler());
    ControllerNavigation navigation(controller);
    AppNavigator navigator(navigation, Place::makeHome());
    navigator.go(Place::makeLesson(1));
    controller.expect(Expectation{*MorseTable::parse(QStringLiteral(".-")), 0.5}, Surface::learn);
    // Without this check the last expectations could pass on a controller that never took the
    // letter. It is taken because the lesson made Learn the active surface.
    ASSERT_TRUE(controller.expected());
    // Neither place nor surface changes here, so the letter is dropped by the routing itself and
    // not by a change of surface.
    navigator.go(Place::makeLesson(1));
    EXPECT_FALSE(controller.expected());
    EXPECT_EQ(controller.routing().surface, Surface::learn);
}

} // namespace
} // namespace kestrune
