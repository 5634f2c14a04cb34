#include "MorseApp/Shell/SoundLifecycle.h"

#include "Support/FakeTime.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kestrune {
namespace {

// An engine that writes down every call; starts fail while `failure` is set.
class RecordingEngine final : public EngineControl {
public:
    std::vector<std::string> calls;
    std::optional<EngineError> failure;

    std::expected<void, EngineError> start() override {
        calls.push_back("start");
        if (failure) {
            return std::unexpected(*failure);
        }
        return {};
    }
    void stop() override { calls.push_back("stop"); }
    void startIfStopped() override { calls.push_back("startIfStopped"); }
};

// The engine category's messages while it lives, as "<level> <message>".
class EngineLog {
public:
    EngineLog() {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&EngineLog::handle);
    }
    ~EngineLog() {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (s_lines && context.category &&
            std::string(context.category) == "com.vantorel.kestrune.engine") {
            s_lines->push_back((type == QtCriticalMsg ? "critical " : "other ") +
                               text.toStdString());
        }
    }
    static inline std::vector<std::string>* s_lines = nullptr;
    std::vector<std::string> m_lines;
    QtMessageHandler m_previous = nullptr;
};

struct Lifecycle : testing::Test {
    test::FakeClock time;
    test::FakeScheduler scheduler{time};
    RecordingEngine engine;
    std::function<void(bool)> tell;
    bool active = true;
    SoundLifecycle lifecycle{engine, scheduler.scheduler(),
                             [this](std::function<void(bool)> receiver) {
                                 tell = std::move(receiver);
                                 return Subscription([this] { tell = nullptr; });
                             },
                             [this] { return active; }};

    void becomeActive(bool now) {
        active = now;
        tell(now);
    }
};

// Focus moving between the application's own windows is reported as a short inactive spell.
TEST_F(Lifecycle, AShortInactiveSpellLeavesTheEngineAlone) {
    becomeActive(false);
    scheduler.advance(SoundLifecycle::stopDelay / 2);
    becomeActive(true);
    scheduler.advance(5);
    EXPECT_TRUE(engine.calls.empty()) << testing::PrintToString(engine.calls);
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(Lifecycle, SwitchingToAnotherApplicationStopsAndComingBackStarts) {
    becomeActive(false);
    becomeActive(false); // a repeated report does not move the stop
    scheduler.advance(SoundLifecycle::stopDelay - 0.01);
    EXPECT_TRUE(engine.calls.empty());
    scheduler.advance(0.01);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"stop"}));
    becomeActive(true);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"stop", "start"}));
    // Back in front, a short spell changes nothing again.
    becomeActive(false);
    becomeActive(true);
    scheduler.advance(5);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"stop", "start"}));
}

// The first activation at launch, or one after an output was lost, finds the engine not
// stopped by the lifecycle: it is only asked to start if it does not run.
TEST_F(Lifecycle, AnActivationWithoutAStopAsksForAStartOnlyIfStopped) {
    becomeActive(true);
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"startIfStopped"}));
}

TEST_F(Lifecycle, AFailedStartIsLoggedOnceAndTriedAgainOnTheNextActivation) {
    EngineLog log;
    engine.failure = EngineError{"no server"};
    becomeActive(false);
    scheduler.advance(1);
    becomeActive(true);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"critical sound engine did not start: no server"}));

    engine.failure.reset();
    becomeActive(false);
    becomeActive(true); // short spell, but the engine is still stopped
    EXPECT_EQ(engine.calls, (std::vector<std::string>{"stop", "start", "start"}));
    EXPECT_EQ(log.lines().size(), 1u);
}

// As an engine for others: a stop asked while the application is in front is ignored.
TEST_F(Lifecycle, AsAnEngineItNeverStopsWhileTheApplicationIsActive) {
    struct Case {
        bool active;
        std::function<void(EngineControl&)> call;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {true, [](EngineControl& e) { e.stop(); }, {}},
        {false, [](EngineControl& e) { e.stop(); }, {"stop"}},
        {true, [](EngineControl& e) { (void)e.start(); }, {"start"}},
        {false, [](EngineControl& e) { e.startIfStopped(); }, {"startIfStopped"}},
    };
    for (const Case& c : cases) {
        engine.calls.clear();
        active = c.active;
        c.call(lifecycle);
        EXPECT_EQ(engine.calls, c.expected) << "active " << c.active;
    }
    engine.failure = EngineError{"no server"};
    const auto started = lifecycle.start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message, "no server");
}

TEST(SoundLifecycleEnd, APendingStopDiesWithTheLifecycle) {
    test::FakeClock time;
    test::FakeScheduler scheduler(time);
    RecordingEngine engine;
    std::function<void(bool)> tell;
    {
        SoundLifecycle lifecycle(
            engine, scheduler.scheduler(),
            [&tell](std::function<void(bool)> receiver) {
                tell = std::move(receiver);
                return Subscription([&tell] { tell = nullptr; });
            },
            [] { return false; });
        tell(false);
    }
    EXPECT_FALSE(tell) << "the subscription ends with the lifecycle";
    scheduler.advance(1);
    EXPECT_TRUE(engine.calls.empty());
}

} // namespace
} // namespace kestrune
