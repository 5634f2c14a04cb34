/*
 * Tests the rules that decide when a live page is loaded, reloaded or given up for a still
 * picture. Starting a view loads the page and begins a wait for its ready message; a timeout, a
 * failed load or a WebGL error drops the page and shows the still. A lost context or an ended
 * content process earns a reload, but not twice within a minute. The view reports what it wants
 * through callbacks, which the fixture records as words in order. The views of a test share one
 * bridge, so the tests also check which view may change its state.
 */
#include "MorseMachine/MachineViewLifecycle.h"

#include "Support/FakeTime.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace kestrune;
using kestrune::test::FakeClock;
using kestrune::test::FakeScheduler;

namespace {

const QVariant ready{QVariantMap{{"type", "ready"}}};
const QVariant contextLost{QVariantMap{{"type", "contextLost"}}};

// One live view's rules on virtual time; the effects it asks for are written down in order.
struct Lifecycle : ::testing::Test {
    FakeClock clock{500};
    FakeScheduler scheduler{clock};
    MachineBridge bridge{scheduler.scheduler()};
    std::vector<std::string> effects;
    std::vector<std::string> scripts;
    std::optional<MachineEvent::Rect> keyArea;

    // Builds and starts a view whose callbacks write into this fixture, so the view must not
    // outlive it. start() asks for the first load at once, which is why the expected effects begin
    // with a load. No ready message is sent here: each test decides when, or whether, it comes
    // within the 15 s of patience.
    std::unique_ptr<MachineViewLifecycle> make(double patience = 15) {
        MachineViewLifecycle::Effects e;
        // A load with a finish is recorded as "load in red", one without as plain "load", so a
        // single list shows both the order and the finish.
        e.load = [this](const QString& finish) {
            effects.push_back(finish.isEmpty() ? "load" : "load in " + finish.toStdString());
        };
        e.dropWebView = [this] { effects.push_back("drop"); };
        e.showStill = [this] { effects.push_back("still"); };
        e.stopLoading = [this] { effects.push_back("stop"); };
        e.evaluate = [this](const std::string& script) { scripts.push_back(script); };
        e.keyArea = [this](const MachineEvent::Rect& area) { keyArea = area; };
        auto view = std::make_unique<MachineViewLifecycle>(
            bridge, std::move(e), scheduler.scheduler(), clock.clock(), patience);
        view->start();
        return view;
    }
};

} // namespace

TEST_F(Lifecycle, ReadyJustBeforeTheTimeoutKeepsThePage) {
    const auto view = make();
    EXPECT_EQ(effects, std::vector<std::string>{"load"});
    scheduler.advance(14.9);
    ASSERT_TRUE(view->pageMessage(ready));
    // Going far past the 15 s shows that ready cancelled the timeout rather than only delaying it.
    scheduler.advance(100);
    EXPECT_FALSE(view->isShowingStill());
    EXPECT_TRUE(bridge.isReady());
    bridge.send({MachineCommand::makePress()});
    EXPECT_EQ(scripts, std::vector<std::string>{R"(window.machine.apply([{"op":"press"}]);)"});
}

TEST_F(Lifecycle, NoReadyByTheTimeoutShowsTheStillAndALateReadyChangesNothing) {
    const auto view = make();
    bridge.send({MachineCommand::makePress()});
    // The two steps add up to the full 15 s: nothing may happen at 14.999, and the still has to be
    // there at 15.
    scheduler.advance(14.999);
    EXPECT_FALSE(view->isShowingStill());
    scheduler.advance(0.001);
    EXPECT_TRUE(view->isShowingStill());
    EXPECT_EQ(effects, (std::vector<std::string>{"load", "drop", "still"}));
    EXPECT_TRUE(bridge.isUnavailable());
    EXPECT_EQ(bridge.waitingCount(), 0u);

    // The view refuses the message because its page has been dropped. Passing it on would mark the
    // bridge as ready with no page behind it.
    EXPECT_FALSE(view->pageMessage(ready));
    EXPECT_FALSE(bridge.isReady());
    bridge.send({MachineCommand::makeRelease()});
    EXPECT_TRUE(scripts.empty());
}

TEST_F(Lifecycle, OneRecoveryReloadAMinute) {
    struct Case {
        const char* name;
        double apart;
        std::vector<std::string> effects;
    };
    const Case cases[] = {
        {"30 s apart", 30, {"load", "load", "drop", "still"}},
        {"61 s apart", 61, {"load", "load", "load"}},
    };
    // The clock runs on between the cases: the first view reloads at 500 s and gives up at 530 s,
    // where the second view is made and may reload at once. So the minute is counted for each
    // view, not for the bridge they share.
    for (const Case& c : cases) {
        effects.clear();
        const auto view = make();
        ASSERT_TRUE(view->pageMessage(ready));
        ASSERT_TRUE(view->pageMessage(contextLost));
        EXPECT_FALSE(bridge.isReady()) << "reloading";
        ASSERT_TRUE(view->pageMessage(ready));
        scheduler.advance(c.apart);
        view->pageMessage(contextLost);
        EXPECT_EQ(effects, c.effects) << c.name;
        // Lets go of the bridge before the next view takes it. The "stop" this records is wiped by
        // the clear at the top of the loop.
        view->tearDown();
    }
}

TEST_F(Lifecycle, AReloadWaitsForReadyAgain) {
    const auto view = make();
    ASSERT_TRUE(view->pageMessage(ready));
    scheduler.advance(100);
    // An ended content process is handled like a lost context. It happens at 500 + 100 s, hence
    // the 600 below.
    view->contentProcessEnded();
    EXPECT_EQ(view->lastReload(), 600);
    // The first ready does not count for the reloaded page: the reload starts a new wait of 15 s,
    // and this step uses all of it.
    scheduler.advance(15);
    EXPECT_TRUE(view->isShowingStill()) << "the reload never said ready";
}

TEST_F(Lifecycle, WebglErrorAndAFailedLoadShowTheStillButACancelledLoadDoesNot) {
    {
        const auto view = make();
        // True means the load was cancelled, as when another load replaces it, and that leaves the
        // page alone. The later failures pass false; the first brings the still and the second
        // adds no effect.
        view->loadFailed(true);
        EXPECT_FALSE(view->isShowingStill());
        view->loadFailed(false);
        EXPECT_TRUE(view->isShowingStill());
        view->loadFailed(false);
        EXPECT_EQ(effects, (std::vector<std::string>{"load", "drop", "still"})) << "once";
    }
    effects.clear();
    bridge.pageWillLoad();
    const auto view = make();
    ASSERT_TRUE(view->pageMessage(QVariant(QVariantMap{{"type", "webglError"}, {"message", "x"}})));
    EXPECT_TRUE(view->isShowingStill());
    // Both views use this scheduler, so a count of zero also shows that the first view left no
    // timeout behind.
    EXPECT_EQ(scheduler.pending(), 0u) << "the ready timeout is cancelled";
}

TEST_F(Lifecycle, KeyAreaReachesTheViewAndBadMessagesAreRefused) {
    const auto view = make();
    // The page has not said ready yet, and its key area is passed on all the same.
    ASSERT_TRUE(view->pageMessage(QVariant(
        QVariantMap{{"type", "keyArea"}, {"x", 1.0}, {"y", 2.0}, {"w", 3.0}, {"h", 4.0}})));
    EXPECT_EQ(keyArea, (MachineEvent::Rect{1, 2, 3, 4}));
    const auto bad = view->pageMessage(QVariant(QVariantMap{{"type", "contextLost!"}}));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().description(), "unknown event contextLost!");
    EXPECT_EQ(effects, std::vector<std::string>{"load"});
}

TEST_F(Lifecycle, TearingDownAnOldViewLeavesANewerViewsBridge) {
    // Both views are alive on one bridge, as when a new view appears before the old one is taken
    // down. The newer one has taken over the bridge, so the old one may stop its own load but must
    // not mark the bridge as unavailable.
    const auto old = make();
    const auto newer = make();
    old->tearDown();
    EXPECT_EQ(effects, (std::vector<std::string>{"load", "load", "stop"}));
    ASSERT_TRUE(newer->pageMessage(ready));
    bridge.send({MachineCommand::makePress()});
    EXPECT_EQ(scripts.size(), 1u) << "the newer view still runs the bridge's scripts";

    newer->tearDown();
    EXPECT_TRUE(bridge.isUnavailable());
    EXPECT_FALSE(bridge.isReady());
    // The old view never heard ready, so its 15 s wait would end within these 30 s if tear-down
    // had not cancelled it.
    scheduler.advance(30);
    EXPECT_EQ(effects.back(), "stop") << "no still after tear-down";
}

// Every page a view loads starts in the finish last sent, the first, a recovery reload and the
// page of a view made after the one before had gone, so that no first picture is in another
// finish while the whole state is on its way.
TEST_F(Lifecycle, EveryLoadStartsInTheFinishLastSent) {
    // Sent before any view exists, so the finish has to be remembered by the bridge, where the
    // first view finds it when it starts.
    bridge.send({MachineCommand::makeFinish("midnight")});
    const auto first = make();
    ASSERT_TRUE(first->pageMessage(ready));
    bridge.send({MachineCommand::makeFinish("red"),
                 MachineCommand::makeLight(MachineCommand::LightMode::lit)});
    // Neither command is a key edge, so both wait for a turn. Advancing by zero runs that turn
    // without moving the clock.
    scheduler.advance(0);
    first->contentProcessEnded();
    EXPECT_EQ(effects, (std::vector<std::string>{"load in midnight", "load in red"}));

    // The view goes (a place changes); a finish chosen before the next view comes still counts.
    first->tearDown();
    ASSERT_TRUE(bridge.isUnavailable());
    // An unavailable bridge drops its commands, but the finish is still noted for the next load,
    // so the new view starts in sky and not in red.
    bridge.send({MachineCommand::makeFinish("sky")});
    effects.clear();
    const auto next = make();
    EXPECT_EQ(effects, std::vector<std::string>{"load in sky"});
}
