/*
 * Drives the bridge that turns machine commands into script calls for the page and page messages
 * into events. Commands pass through a queue: a key edge sends the queue up to and including
 * itself at once, while the rest waits for one flush on the next main-loop turn. Nothing goes out
 * before the page has said ready, and nothing is kept once it has been declared unavailable. Time
 * and turns are faked, so each test decides when a flush runs and compares the exact script text.
 * The last tests cover the mapping from instrument outputs to commands and the layout of a ghost.
 */
#include "MorseMachine/MachineBridge.h"

#include "MorseCore/InstrumentModel.h"
#include "Support/FakeTime.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace kestrune;
using kestrune::test::FakeClock;
using kestrune::test::FakeScheduler;

namespace {

using C = MachineCommand;

// Keeps the text of each script instead of running it, so one entry stands for one call to the
// page and batch boundaries can be counted.
class RecordingSink final : public JavaScriptSink {
public:
    void evaluate(const std::string& script) override { scripts.push_back(script); }
    std::vector<std::string> scripts;
};

// Wraps a JSON array as the page call expected for one batch. The comparison is by exact text, so
// the keys of each object have to be given in alphabetical order, as in cm, op, rate.
std::string call(const char* array) {
    return std::string("window.machine.apply(") + array + ");";
}

const QVariantMap readyBody{{"type", "ready"}};

// A bridge on virtual time with a sink that keeps every script; one main-loop turn is runDue().
struct BridgeFixture : ::testing::Test {
    // The order of these members matters: the scheduler is built on the clock and the bridge on
    // the scheduler and the sink, and C++ initialises members in the order of their declaration.
    // The clock starts at 1000 s, which the probe test reads back as 1'000'000 ms.
    FakeClock clock{1000};
    FakeScheduler scheduler{clock};
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    MachineBridge bridge{scheduler.scheduler(), sink, [this] { return clock.now(); }};

    // Goes through receive as a real page message would. The assertion is fatal only inside this
    // helper, so a calling test runs on after a failure here.
    void ready() { ASSERT_TRUE(bridge.receive(QVariant(readyBody))); }
    void turn() { scheduler.runDue(); }
    const std::vector<std::string>& sent() const { return sink->scripts; }
};

} // namespace

TEST_F(BridgeFixture, HoldsEverythingUntilReadyThenSendsItBeforeTheListenerHears) {
    bridge.send({C::makePress(), C::makeMarkStart(1.5)});
    bridge.send({C::makeRelease()});
    // This turn shows that a flush falling due while the page loads leaves the queue alone: all
    // three commands still wait, the two key edges among them.
    turn();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(bridge.waitingCount(), 3u);

    std::vector<std::string> seenByListener;
    // The listener copies what has been sent at the moment it hears the event, which proves that
    // the queue was emptied before the signal. Emptying it afterwards would put the old commands
    // behind the state the listener resends, and the page would end in the older state.
    QObject::connect(&bridge, &MachineBridge::pageEvent, [&](const MachineEvent& event) {
        EXPECT_EQ(event, MachineEvent::makeReady());
        seenByListener = sent();
        // The listener resends the state: it goes out after what waited.
        bridge.send({C::makeFinish("sky"), C::makePress()});
    });
    ready();
    EXPECT_TRUE(bridge.isReady());
    EXPECT_EQ(seenByListener,
              std::vector<std::string>{
                  call(R"([{"op":"press"},{"cm":1.5,"op":"markStart"},{"op":"release"}])")});
    // No turn has run since ready, yet the finish is out: the press behind it in the same list
    // took it along.
    EXPECT_EQ(sent().back(), call(R"([{"id":"sky","op":"finish"},{"op":"press"}])"));
}

TEST_F(BridgeFixture, KeyEdgesGoAtOnceAndTheRestInOneBatchPerTurn) {
    ready();
    // The mark start stands before the press, so it travels in the same call and the order of the
    // list is kept.
    bridge.send({C::makeMarkStart(3.2), C::makePress()});
    EXPECT_EQ(sent(),
              std::vector<std::string>{call(R"([{"cm":3.2,"op":"markStart"},{"op":"press"}])")});

    bridge.send({C::makeMarkStart(3.2)});
    bridge.send({C::makeFeed(5.0, 4.6)});
    EXPECT_EQ(sent().size(), 1u) << "nothing but key edges within the call";
    EXPECT_EQ(scheduler.pending(), 1u) << "one flush per turn";
    turn();
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1], call(R"([{"cm":3.2,"op":"markStart"},{"cm":5,"op":"feed","rate":4.6}])"));
    turn();
    EXPECT_EQ(sent().size(), 2u) << "an empty queue sends nothing";

    // A release takes along what waited for the next turn, and the turn then finds nothing.
    bridge.send({C::makeGlyph("E", 2), C::makeRelease(), C::makeFeed(6, 0)});
    ASSERT_EQ(sent().size(), 3u);
    EXPECT_EQ(sent()[2], call(R"([{"cm":2,"op":"glyph","text":"E"},{"op":"release"}])"));
    turn();
    ASSERT_EQ(sent().size(), 4u);
    EXPECT_EQ(sent()[3], call(R"([{"cm":6,"op":"feed","rate":0}])"));
    // An empty list makes no batch either, neither at once nor on the following turn.
    bridge.send({});
    turn();
    EXPECT_EQ(sent().size(), 4u);
}

TEST_F(BridgeFixture, ProbesTheNextPressOnceAndStampsItsSending) {
    ready();
    std::vector<std::pair<std::int64_t, double>> told;
    QObject::connect(&bridge, &MachineBridge::probeSent,
                     [&](std::int64_t id, double ms) { told.emplace_back(id, ms); });
    // The probe id waits in the bridge for a press that has none. The first press below already
    // carries 4 and keeps it, so the second one takes 9, and the press after that goes out plain
    // because the id is used up.
    bridge.probeNextPress(9);
    bridge.send({C::makePress(4), C::makeRelease(), C::makePress(), C::makeRelease()});
    // The clock moves only after both probes have gone, so both stamps read 1'000'000 ms. A stamp
    // taken at a later turn would read 1'000'250.
    clock.advance(0.25);
    bridge.send({C::makePress()});
    // Each key edge closes its own batch, so the four edges of the first call are scripts 0 to 3
    // and the later press is script 4.
    EXPECT_EQ(sent()[0], call(R"([{"op":"press","probe":4}])"));
    EXPECT_EQ(sent()[2], call(R"([{"op":"press","probe":9}])"));
    EXPECT_EQ(sent()[4], call(R"([{"op":"press"}])"));
    const std::vector<std::pair<std::int64_t, double>> expected{{4, 1'000'000}, {9, 1'000'000}};
    EXPECT_EQ(told, expected);
}

TEST_F(BridgeFixture, ACommandThatCannotBeWrittenIsDroppedAlone) {
    ready();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // JSON has no way to write infinity. If the whole batch failed with the feed, the release
    // would be lost and the page's lever would stay down.
    bridge.send({C::makeFeed(inf, 4.6), C::makeRelease()});
    EXPECT_EQ(sent(), std::vector<std::string>{call(R"([{"op":"release"}])")});
    bridge.send({C::makeMarkEnd(std::numeric_limits<double>::quiet_NaN())});
    turn();
    EXPECT_EQ(sent().size(), 1u) << "a batch of nothing writable sends nothing";
}

TEST_F(BridgeFixture, UnavailableDropsEvenPressesUntilTheNextLoad) {
    bridge.send({C::makeMarkStart(1)});
    // Giving up on the page empties the queue at once, so the earlier mark start does not turn up
    // after the next load.
    bridge.pageUnavailable();
    EXPECT_TRUE(bridge.isUnavailable());
    EXPECT_EQ(bridge.waitingCount(), 0u);
    bridge.send({C::makePress(), C::makeFeed(1, 0)});
    ready(); // a late "ready" from a page already given up on still decodes
    EXPECT_TRUE(sent().empty());

    // A new load clears both states: the bridge is neither ready nor unavailable and holds
    // commands again, even key edges, until the page says ready.
    bridge.pageWillLoad();
    EXPECT_FALSE(bridge.isReady());
    EXPECT_FALSE(bridge.isUnavailable());
    bridge.send({C::makePress()});
    EXPECT_TRUE(sent().empty()) << "loading: held";
    ready();
    EXPECT_EQ(sent(), std::vector<std::string>{call(R"([{"op":"press"}])")});
}

TEST_F(BridgeFixture, WithoutASinkBatchesAreLostNotKept) {
    ready();
    // From here on sent() must not be called, as it reads through the pointer just reset. The test
    // looks at the new sink's own list instead.
    sink.reset();
    bridge.send({C::makePress()});
    EXPECT_EQ(bridge.waitingCount(), 0u);
    auto next = std::make_shared<RecordingSink>();
    // The new sink gets only the release. The press sent while there was no sink is not replayed,
    // since an old key edge would move the lever at the wrong time.
    bridge.setSink(next);
    EXPECT_TRUE(bridge.isSink(next.get()));
    bridge.send({C::makeRelease()});
    EXPECT_EQ(next->scripts, std::vector<std::string>{call(R"([{"op":"release"}])")});
}

TEST_F(BridgeFixture, ADeferredFlushOfABridgeThatHasGoneDoesNothing) {
    auto shortLived = std::make_unique<MachineBridge>(scheduler.scheduler(), sink);
    ASSERT_TRUE(shortLived->receive(QVariant(readyBody)));
    // A feed is no key edge, so it leaves a flush pending in the scheduler, which outlives this
    // bridge. When the turn runs that flush, it has to notice that its bridge is gone.
    shortLived->send({C::makeFeed(1, 4.6)});
    shortLived.reset();
    turn();
    EXPECT_TRUE(sent().empty());
}

TEST_F(BridgeFixture, MessagesOfTheWrongShapeChangeNothing) {
    int heard = 0;
    // The counter shows that a refused message raises no signal. The lambda refers to a local of
    // the test while the bridge belongs to the fixture, so no message may arrive once the test
    // body has ended.
    QObject::connect(&bridge, &MachineBridge::pageEvent, [&](const MachineEvent&) { ++heard; });
    const QVariant bad[] = {
        QVariant(QVariantMap{{"type", "explode"}}),
        QVariant(QVariantMap{{"type", "keyArea"}, {"x", 0.0}, {"y", 0.0}, {"w", -1.0}, {"h", 1.0}}),
        QVariant(QVariantMap{{"kind", "ready"}}),
        QVariant(QVariantList{readyBody}),
        QVariant(QString("ready")),
        QVariant(),
    };
    for (const QVariant& body : bad) {
        EXPECT_FALSE(bridge.receive(body));
    }
    const auto unknown = bridge.receive(QVariant(QVariantMap{{"type", "explode"}}));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().description(), "unknown event explode");
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(bridge.isReady());

    // The bridge is not ready yet, and the knob event is still decoded, returned and signalled:
    // readiness holds back commands to the page, not events from it.
    const auto knob = bridge.receive(QVariant(QVariantMap{{"type", "knob"}, {"down", true}}));
    ASSERT_TRUE(knob);
    EXPECT_EQ(*knob, MachineEvent::makeKnob(true));
    EXPECT_EQ(heard, 1);
}

// The lever, mark, glyph and feed outputs each become one command. The others, such as tone, motor
// and word gap, give an empty list and leave the page alone.
TEST(MachineBridge, CommandsForEachInstrumentOutput) {
    struct Case {
        InstrumentOutput output;
        std::vector<C> commands;
    };
    const Case cases[] = {
        {InstrumentOutput::makeLever(true), {C::makePress()}},
        {InstrumentOutput::makeLever(false), {C::makeRelease()}},
        {InstrumentOutput::makeMarkStart(1.5), {C::makeMarkStart(1.5)}},
        {InstrumentOutput::makeMarkEnd(2.5), {C::makeMarkEnd(2.5)}},
        {InstrumentOutput::makeGlyph("K", 3.25), {C::makeGlyph("K", 3.25)}},
        {InstrumentOutput::makeFeed(4, 4.6), {C::makeFeed(4, 4.6)}},
        {InstrumentOutput::makeTone(true, 5), {}},
        {InstrumentOutput::makeMotor(true), {}},
        {InstrumentOutput::makeCurrent({MorseSymbol::dit}), {}},
        {InstrumentOutput::makeTimedLetter({}), {}},
        {InstrumentOutput::makeCalibrated(0.1), {}},
        {InstrumentOutput::makeWordGap(), {}},
        {InstrumentOutput::makeErase(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MachineBridge::commands(c.output), c.commands) << static_cast<int>(c.output.kind);
    }
}

// A hand keys "K" (dah dit dah at 20 wpm, a little slow) on a live page: each key edge reaches
// the page in the call that made it, and the marks, feeds and the glyph of one main-loop turn go
// out together one turn later.
TEST_F(BridgeFixture, KeyingKGivesExactlyThisStreamOfBatches) {
    ready();
    InstrumentModel model(InstrumentSettings(MorseTiming(20), KeyingMode::makeStraight()));
    // Feeds one input to the model and sends all its commands in a single call, then runs one
    // turn. A key edge therefore gives two batches, the edge itself and then its mark with the
    // feed, and a tick gives one.
    const auto step = [&](const InstrumentInput& input) {
        std::vector<C> commands;
        for (const InstrumentOutput& output : model.handle(input)) {
            const auto some = MachineBridge::commands(output);
            commands.insert(commands.end(), some.begin(), some.end());
        }
        bridge.send(commands);
        turn();
    };
    step(InstrumentInput::makeKeyDown(0));
    step(InstrumentInput::makeKeyUp(0.3));
    step(InstrumentInput::makeKeyDown(0.4));
    step(InstrumentInput::makeKeyUp(0.5));
    step(InstrumentInput::makeKeyDown(0.6));
    step(InstrumentInput::makeKeyUp(0.9));
    // Ticks at 1.0, 1.5 and 2.0 s; the bound 2.05 leaves room after the last one.
    for (double t = 1.0; t < 2.05; t += 0.5) {
        step(InstrumentInput::makeTick(t));
    }
    // Positions are time times 4.6 cm/s: key up at 0.3 s gives 1.38 cm and the last key up at 0.9
    // s gives 4.14. The glyph sits at 2.07, halfway between 0 and 4.14. The six edges make twelve
    // batches and the three ticks make three.
    const std::vector<std::string> expected{
        call(R"([{"op":"press"}])"),
        call(R"([{"cm":0,"op":"markStart"},{"cm":0,"op":"feed","rate":4.6}])"),
        call(R"([{"op":"release"}])"),
        call(R"([{"cm":1.38,"op":"markEnd"},{"cm":1.38,"op":"feed","rate":4.6}])"),
        call(R"([{"op":"press"}])"),
        call(R"([{"cm":1.84,"op":"markStart"},{"cm":1.84,"op":"feed","rate":4.6}])"),
        call(R"([{"op":"release"}])"),
        call(R"([{"cm":2.3,"op":"markEnd"},{"cm":2.3,"op":"feed","rate":4.6}])"),
        call(R"([{"op":"press"}])"),
        call(R"([{"cm":2.76,"op":"markStart"},{"cm":2.76,"op":"feed","rate":4.6}])"),
        call(R"([{"op":"release"}])"),
        call(R"([{"cm":4.14,"op":"markEnd"},{"cm":4.14,"op":"feed","rate":4.6}])"),
        call(R"([{"cm":4.6,"op":"feed","rate":4.6}])"),
        // The letter closes: "K" centred under its three marks; 1.5 s × 4.6 cm/s as the double
        // product gives it.
        call(
            R"([{"cm":2.07,"op":"glyph","text":"K"},{"cm":6.8999999999999995,"op":"feed","rate":4.6}])"),
        // The run-on ends 4.5875 cm past the last mark and the paper stands.
        call(R"([{"cm":8.7275,"op":"feed","rate":0}])"),
    };
    EXPECT_EQ(sent(), expected);
}

// Each unit is its seconds times 4.6 cm, with a dit one unit long, a dah three and the gap between
// them one. At 0.06 s a unit is 0.276 cm, so dit dah is 5 units or 1.38 cm. The last symbol ends
// at 1.25, which puts the far end of the first at 2.63.
TEST(MachineCommandGhost, LaysTheCodeOutAsPaperFirstSymbolFarthest) {
    constexpr MorseSymbol dit = MorseSymbol::dit;
    constexpr MorseSymbol dah = MorseSymbol::dah;
    struct Case {
        MorseCode code;
        double unit;
        std::vector<C::Range> marks;
        double length;
    };
    const Case cases[] = {
        {{dit, dah}, 0.06, {{2.354, 2.63}, {1.25, 2.078}}, 1.38},
        {{dit, dit, dit}, 0.1, {{3.09, 3.55}, {2.17, 2.63}, {1.25, 1.71}}, 2.3},
        {{dah}, 0.05, {{1.25, 1.94}}, 0.69},
        // 1/3 of a second per unit: the bounds round to six decimals.
        {{dit}, 1.0 / 3.0, {{1.25, 2.783333}}, 1.533333},
        {{}, 0.1, {}, 0},
    };
    for (const Case& c : cases) {
        const C ghost = C::ghost(c.code, c.unit, "A");
        EXPECT_EQ(ghost, C::makeGhost(c.marks, "A")) << codeText(c.code).toStdString();
        EXPECT_DOUBLE_EQ(C::ghostLength(c.code, c.unit), c.length);
    }
    // A range holds its smaller bound first, but the page gets the larger one first: {2.354, 2.63}
    // is written as [2.63,2.354].
    EXPECT_EQ(C::json({C::ghost({dit, dah}, 0.06, "A")}).value_or(""),
              R"([{"marks":[[2.63,2.354],[2.078,1.25]],"op":"ghost","text":"A"}])");
}
