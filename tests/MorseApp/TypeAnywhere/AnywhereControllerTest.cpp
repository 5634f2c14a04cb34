#include "MorseApp/TypeAnywhere/AnywhereController.h"

#include "AnywhereFakes.h"
#include "AnywhereRig.h"
#include "MorseApp/TypeAnywhere/AnywherePlatform.h"
#include "MorseApp/TypeAnywhere/KeyEventPoster.h"
#include "MorseCore/AppIdentity.h"
#include "Support/FakeTime.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace kestrune {
namespace {

using test::AnywhereRig;
using test::drainMainQueue;
using test::rightOption;
using test::unit;

TEST(AnywhereController, KeyingWithTheModifierHeldTypesTheLetters) {
    AnywhereRig rig;
    ASSERT_EQ(rig.controller->state(), AnywhereState::on);
    double t = rig.letter(101, {1, 1, 1, 1});
    EXPECT_EQ(rig.sink->typed, "H");
    rig.letter(t, {1, 1});
    rig.settle(1);
    // Sentence case: the run starts with a capital.
    EXPECT_EQ(rig.sink->typed, "Hi ");
    EXPECT_TRUE(rig.sink->ends.empty());
    EXPECT_EQ(rig.controller->plan().ledger(), "Hi ");
    // The tap sounded the key through the gated sound; the engine started and the activity is
    // held while keying.
    const auto calls = rig.sound->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), SoundCall::make(SoundCall::Kind::keyDown)), 6);
    EXPECT_GT(rig.engine->startsIfStopped(), 0);
    EXPECT_TRUE(rig.activity->held);
    EXPECT_GT(rig.panel->shows, 0);
}

TEST(AnywhereController, TheTapThreadSoundsTheKeyBeforeTheMainThreadRuns) {
    AnywhereRig rig;
    rig.scheduler.advanceTo(101);
    std::thread tapThread([&rig] {
        TapEvent down;
        down.type = TapEvent::flagsChanged;
        down.keyCode = 61;
        down.flags = rightOption;
        down.timestamp = 101'000'000'000ULL;
        rig.tap->handler.handle(down);
    });
    tapThread.join();
    EXPECT_EQ(rig.sound->calls(), std::vector{SoundCall::make(SoundCall::Kind::keyDown)});
    EXPECT_TRUE(rig.instrument().current().isEmpty());
    EXPECT_EQ(rig.activity->begins, 0);
    // The press reaches the instrument once the main thread turns.
    drainMainQueue();
    EXPECT_EQ(rig.activity->begins, 1);
    EXPECT_GT(rig.panel->shows, 0);
}

TEST(AnywhereController, TheErrorProsignErasesTheWordTyped) {
    AnywhereRig rig;
    double t = rig.letter(101, {1, 1, 1, 1});
    t = rig.letter(t, {1, 1});
    rig.focus->field = QStringLiteral("Dear Hi");
    rig.letter(t, {1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(rig.sink->typed, "");
    ASSERT_FALSE(rig.sink->all.empty());
    EXPECT_EQ(rig.sink->all.back(), TypedPost::makeBackspaces(2));
    EXPECT_TRUE(rig.sink->ends.empty());
}

TEST(AnywhereController, AnEraseOfTextNotBeforeTheCaretIsRefusedAndEndsTheRun) {
    AnywhereRig rig;
    double t = rig.letter(101, {1, 1, 1, 1});
    t = rig.letter(t, {1, 1});
    rig.focus->field = QStringLiteral("Hi there"); // the caret moved on
    rig.letter(t, {1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(rig.sink->typed, "Hi");
    EXPECT_EQ(rig.sink->ends, std::vector{RunEnd::interrupted});
    EXPECT_TRUE(rig.controller->plan().ledger().isEmpty());
}

TEST(AnywhereController, AClickBreaksTheRunAndDropsTheLetterBeingKeyed) {
    AnywhereRig rig;
    double t = rig.letter(101, {1, 1, 1, 1});
    t = rig.key(t, {1, 1});
    rig.click(t + 0.5 * unit);
    rig.settle(2);
    EXPECT_EQ(rig.sink->typed, "H");
    EXPECT_EQ(rig.sink->ends, std::vector{RunEnd::interrupted});
    // The next letter starts a run of its own.
    rig.letter(rig.time.now() + 0.5, {3});
    EXPECT_EQ(rig.sink->typed, "HT");
}

TEST(AnywhereController, ALetterDecodedWhileABreakIsOnItsWayIsDropped) {
    AnywhereRig rig;
    const double t = rig.key(101, {1, 1, 1, 1});
    // The click is seen on the tap's side; its break has not reached the main thread when the
    // letter closes.
    TapEvent mouse;
    mouse.type = TapEvent::leftMouseDown;
    mouse.timestamp = static_cast<std::uint64_t>((t + 0.5 * unit) * 1e9);
    rig.scheduler.advanceTo(t + 0.5 * unit);
    rig.tap->handler.handle(mouse);
    rig.scheduler.advanceTo(t + 3 * unit);
    EXPECT_EQ(rig.sink->typed, "");
    drainMainQueue();
    rig.settle(1);
    EXPECT_EQ(rig.sink->typed, "");
    EXPECT_FALSE(rig.sink->ends.empty());
    EXPECT_TRUE(rig.controller->plan().ledger().isEmpty());
}

TEST(AnywhereController, CommandWithALetterEndsTheRunAsACommandChord) {
    AnywhereRig rig;
    const double t = rig.letter(101, {1, 1, 1, 1});
    TapEvent copy;
    copy.type = TapEvent::keyDown;
    copy.keyCode = 8;
    copy.flags = TapGate::commandFlag;
    rig.event(copy, t + 0.1);
    EXPECT_EQ(rig.sink->ends, std::vector{RunEnd::commandChord});
}

TEST(AnywhereController, SecureInputTypesNothingAndPauses) {
    AnywhereRig rig;
    rig.secure = true;
    const double t = rig.letter(101, {1, 1, 1, 1});
    rig.settle(1);
    EXPECT_EQ(rig.sink->typed, "");
    EXPECT_EQ(rig.controller->state(), AnywhereState::paused);
    EXPECT_TRUE(rig.pill->model().paused);
    // Secure input gone: the next press resumes, and the run starts afresh.
    rig.secure = false;
    rig.letter(t + 1, {3});
    EXPECT_EQ(rig.controller->state(), AnywhereState::on);
    EXPECT_FALSE(rig.pill->model().paused);
    EXPECT_EQ(rig.sink->typed, "T");
}

TEST(AnywhereController, SecureInputTurningOnMidRunAbandonsIt) {
    AnywhereRig rig;
    double t = rig.letter(101, {1, 1, 1, 1});
    rig.secure = true;
    rig.letter(t, {1, 1});
    EXPECT_EQ(rig.sink->typed, "H");
    EXPECT_TRUE(rig.controller->plan().ledger().isEmpty());
    EXPECT_FALSE(rig.sink->ends.empty());
}

TEST(AnywhereController, ARefusedPostIsNeverTakenAsTyped) {
    AnywhereRig rig;
    rig.sink->refuseFrom = 1;
    double t = rig.letter(101, {1, 1, 1, 1});
    t = rig.letter(t, {1, 1});
    EXPECT_EQ(rig.sink->typed, "H");
    EXPECT_EQ(rig.sink->refused, 1);
    // The run was given up: the ledger forgot "i", so an erase cannot delete what never came.
    EXPECT_TRUE(rig.controller->plan().ledger().isEmpty());
    EXPECT_EQ(rig.sink->ends, std::vector{RunEnd::interrupted});
    // Once the sink takes posts again, the next letter starts a new run.
    rig.sink->refuseFrom.reset();
    rig.letter(t, {3});
    EXPECT_EQ(rig.sink->typed, "HT");
}

TEST(AnywhereController, AFocusChangeMidRunStartsANewRunInTheNewField) {
    AnywhereRig rig;
    double t = rig.letter(101, {1, 1, 1, 1});
    rig.focus->target = FocusTarget{42, "field-2"};
    rig.letter(t, {1, 1});
    EXPECT_EQ(rig.sink->typed, "HI");
    EXPECT_EQ(rig.sink->ends, std::vector{RunEnd::interrupted});
    EXPECT_EQ(rig.controller->plan().ledger(), "I");
}

TEST(AnywhereController, WithoutAFocusAnEraseIsRefused) {
    AnywhereRig rig;
    rig.focus->target.reset();
    double t = rig.letter(101, {1, 1, 1, 1});
    rig.letter(t, {1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(rig.sink->typed, "H");
    EXPECT_EQ(rig.sink->ends, std::vector{RunEnd::interrupted});
}

TEST(AnywhereController, OurOwnPostsNeverBreakTheRunButAStrayKeyDoes) {
    auto posting = std::make_shared<test::FakeKeyPosting>();
    AnywhereRig* rigPointer = nullptr;
    auto ledger = std::make_shared<PostLedger>();
    struct Echo final : TypingSink {
        std::shared_ptr<KeyEventPoster> poster;
        std::shared_ptr<test::FakeKeyPosting> posting;
        AnywhereRig** rig = nullptr;
        std::size_t echoed = 0;
        int post(const std::vector<TypedPost>& posts) override {
            const int done = poster->post(posts);
            // The display server shows the tap what was posted, after the post.
            for (; echoed < posting->posted.size(); ++echoed) {
                const KeyEvent& key = posting->posted[echoed];
                TapEvent event;
                event.type = key.down ? TapEvent::keyDown : TapEvent::keyUp;
                event.keyCode = key.keyCode;
                event.timestamp = static_cast<std::uint64_t>((*rig)->time.now() * 1e9);
                (*rig)->tap->handler.handle(event);
            }
            return done;
        }
        void endRun(RunEnd end) override { ends.push_back(end); }
        std::vector<RunEnd> ends;
    };
    auto echo = std::make_shared<Echo>();
    echo->posting = posting;
    echo->rig = &rigPointer;
    AnywhereRig rig(true, echo);
    rigPointer = &rig;
    echo->poster = std::make_shared<KeyEventPoster>(
        posting, rig.ledger, [] { return false; }, rig.time.clock());
    double t = rig.letter(101, {1, 1, 1, 1});
    rig.letter(t, {1, 1});
    rig.settle(1);
    drainMainQueue();
    EXPECT_TRUE(echo->ends.empty());
    EXPECT_EQ(rig.controller->plan().ledger(), "Hi ");
    EXPECT_EQ(posting->posted.size(), 6U);
    EXPECT_EQ(rig.ledger->size(), 0U);
    // A key from elsewhere with nothing held breaks the run.
    TapEvent stray;
    stray.type = TapEvent::keyDown;
    stray.keyCode = 0;
    rig.event(stray, rig.time.now() + 0.1);
    EXPECT_EQ(echo->ends, std::vector{RunEnd::interrupted});
}

TEST(AnywhereController, AModifierHeldAtPostTimeAbandonsTheRun) {
    auto posting = std::make_shared<test::FakeKeyPosting>();
    posting->modifierHeld = true;
    auto ledger = std::make_shared<PostLedger>();
    test::FakeClock clock;
    auto poster = std::make_shared<KeyEventPoster>(
        posting, ledger, [] { return false; }, clock.clock());
    AnywhereRig rig(true, poster);
    rig.letter(101, {1, 1, 1, 1});
    EXPECT_TRUE(posting->posted.empty());
    EXPECT_EQ(posting->waits, std::vector{KeyEventPoster::modifierWait});
    EXPECT_TRUE(rig.controller->plan().ledger().isEmpty());
}

TEST(AnywhereController, ATapRestartReleasesTheHeldKeyAndBreaksTheRun) {
    AnywhereRig rig;
    const double t = rig.letter(101, {1, 1, 1, 1});
    rig.modifier(true, t);
    rig.sound->clear();
    rig.tap->handler.reenable(TapHandler::DisableReason::timeout);
    drainMainQueue();
    rig.settle(2);
    // The tone stops at once (the motor runs on and stops later).
    const auto calls = rig.sound->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), SoundCall::make(SoundCall::Kind::keyUp));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), SoundCall::make(SoundCall::Kind::keyUp)), 1);
    EXPECT_EQ(rig.sink->typed, "H");
    EXPECT_EQ(rig.sink->ends, std::vector{RunEnd::interrupted});
    EXPECT_EQ(rig.tap->handler.reenables(), 1);
    // The key's late release changes nothing more.
    rig.modifier(false, t + 0.05);
    rig.settle(2);
    EXPECT_EQ(rig.sink->typed, "H");
}

TEST(AnywhereController, WithoutTrustItNeedsAccessAndFollowsTheMonitor) {
    AnywhereRig rig(false);
    rig.trusted = false;
    int asked = 0;
    QObject::connect(rig.controller.get(), &AnywhereController::needsAccess, [&asked] { ++asked; });
    rig.controller->setEnabled(true);
    EXPECT_EQ(rig.controller->state(), AnywhereState::needsAccess);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(rig.store.settings().anywhere.enabled);
    rig.trusted = true;
    rig.scheduler.advance(PermissionMonitor::untrustedInterval);
    EXPECT_EQ(rig.controller->state(), AnywhereState::on);
    EXPECT_TRUE(rig.controller->trusted());
}

TEST(AnywhereController, ATapThatCannotBeMadeIsRetriedWhileTrusted) {
    AnywhereRig rig(false);
    rig.tap->creatable = false;
    rig.controller->setEnabled(true);
    EXPECT_EQ(rig.controller->state(), AnywhereState::needsAccess);
    EXPECT_TRUE(rig.controller->tapFailed());
    rig.tap->creatable = true;
    rig.scheduler.advance(PermissionMonitor::trustedInterval);
    EXPECT_EQ(rig.controller->state(), AnywhereState::on);
    EXPECT_FALSE(rig.controller->tapFailed());
}

TEST(AnywhereController, TheOtherEditionKeepsItAside) {
    AnywhereRig rig(false);
    rig.running = {Identity::text(Identity::otherEditionBundleID)};
    rig.controller->setEnabled(true);
    EXPECT_EQ(rig.controller->state(), AnywhereState::otherEdition);
    EXPECT_FALSE(rig.store.settings().anywhere.enabled);
    EXPECT_TRUE(rig.controller->otherEditionLine().has_value());
    // It quits, though the list still names it.
    rig.controller->applicationTerminated(Identity::text(Identity::otherEditionBundleID));
    EXPECT_EQ(rig.controller->state(), AnywhereState::off);
    EXPECT_FALSE(rig.controller->otherEditionLine().has_value());
    // Having quit, it no longer stands in the way, until any application starts.
    rig.controller->setEnabled(true);
    EXPECT_EQ(rig.controller->state(), AnywhereState::on);
    rig.controller->applicationLaunched();
    EXPECT_EQ(rig.controller->state(), AnywhereState::otherEdition);
    EXPECT_FALSE(rig.tap->isInstalled());
    // Switched off while it runs: it stays aside until it quits.
    rig.controller->setEnabled(false);
    EXPECT_EQ(rig.controller->state(), AnywhereState::otherEdition);
    rig.running.clear();
    rig.controller->applicationTerminated(QStringLiteral("org.example.other"));
    EXPECT_EQ(rig.controller->state(), AnywhereState::off);
}

TEST(AnywhereController, PressesAreDroppedUnlessTheyAreTaken) {
    AnywhereRig rig(false);
    rig.controller->handle(TapGate::Decision::makeStraight(true), 100);
    rig.controller->handle(TapGate::Decision::makeDit(true), 100);
    drainMainQueue();
    EXPECT_TRUE(rig.sound->calls().empty());
    EXPECT_EQ(rig.activity->begins, 0);
}

TEST(AnywhereController, OwnApplicationInFrontTypesNothingAndSilencesTheGate) {
    AnywhereRig rig;
    rig.controller->applicationActivated(AnywhereRig::ownPID);
    rig.front = AnywhereRig::ownPID;
    rig.letter(101, {1, 1, 1, 1});
    EXPECT_EQ(rig.sink->typed, "");
    EXPECT_TRUE(rig.sound->calls().empty());
    // The try field's window is key: typed there, without focus checks.
    auto trySink = std::make_shared<test::RecordingSink>();
    rig.controller->beginTrying(trySink, true);
    rig.focus->target.reset();
    rig.letter(103, {1, 1, 1, 1});
    EXPECT_EQ(trySink->typed, "H");
    EXPECT_EQ(rig.sink->typed, "");
}

TEST(AnywhereController, FadingEndsTheRunAndLetsGoOfTheActivity) {
    AnywhereRig rig;
    rig.letter(101, {1, 1, 1, 1});
    rig.settle(10);
    EXPECT_EQ(rig.panel->hides, 1);
    EXPECT_FALSE(rig.activity->held);
    EXPECT_EQ(rig.sink->ends, (std::vector{RunEnd::idle, RunEnd::idle}));
    EXPECT_GT(rig.engine->stops(), 0);
}

TEST(AnywhereController, SwitchingOffUninstallsAndShutdownEndsTheRun) {
    AnywhereRig rig;
    rig.letter(101, {1, 1, 1, 1});
    rig.controller->setEnabled(false);
    EXPECT_EQ(rig.controller->state(), AnywhereState::off);
    EXPECT_FALSE(rig.tap->isInstalled());
    rig.controller->shutdown();
    EXPECT_FALSE(rig.activity->held);
    EXPECT_EQ(rig.sink->ends.back(), RunEnd::interrupted);
}

// Where a letter goes is asked of the X server when it is keyed and typed, not of the desktop's
// notice, which comes some 0.4 s after the focus moved.
TEST(AnywhereController, TheRealFocusDecidesAndTheDesktopsLateNoticeLosesNothing) {
    constexpr std::int32_t other = AnywhereRig::otherPID;
    {
        SCOPED_TRACE("another application has the focus; the notice has not come yet");
        AnywhereRig rig;
        rig.controller->applicationActivated(AnywhereRig::ownPID);
        rig.front = other;
        double t = rig.key(101, {1, 1});
        // The notice comes mid-letter: the letter goes on.
        rig.controller->applicationActivated(std::nullopt);
        t = rig.letter(t + unit, {1, 1});
        EXPECT_EQ(rig.sink->typed, "H");
        const auto calls = rig.sound->calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), SoundCall::make(SoundCall::Kind::keyDown)),
                  4)
            << "the first tone is lost";
    }
    {
        SCOPED_TRACE("our own window has the focus; the desktop still says another application");
        AnywhereRig rig;
        rig.front = AnywhereRig::ownPID;
        rig.letter(101, {1, 1, 1, 1});
        EXPECT_EQ(rig.sink->typed, "");
        EXPECT_TRUE(rig.sound->calls().empty());
    }
    {
        SCOPED_TRACE("the focus comes to our own window before the letter closes");
        AnywhereRig rig;
        rig.front = other;
        const double t = rig.key(101, {1, 1, 1, 1});
        rig.front = AnywhereRig::ownPID;
        rig.scheduler.advanceTo(t + 3 * unit);
        drainMainQueue();
        EXPECT_EQ(rig.sink->typed, "");
    }
    {
        SCOPED_TRACE("the focus truly moved to our window: the notice ends the run");
        AnywhereRig rig;
        rig.front = other;
        const double t = rig.key(101, {1, 1});
        rig.front = AnywhereRig::ownPID;
        rig.controller->applicationActivated(AnywhereRig::ownPID);
        rig.front = other;
        rig.controller->applicationActivated(std::nullopt);
        rig.letter(t + unit, {1, 1});
        // The two dits before the move are not joined to the two after it.
        EXPECT_EQ(rig.sink->typed, "I");
    }
}

// The keys go to a window whose owner cannot be told (the focus follows the pointer onto a
// window that names no process): nothing is keyed or typed, whatever the desktop last said.
TEST(AnywhereController, AWindowWhoseOwnerCannotBeToldIsTypedNothing) {
    AnywhereRig rig;
    rig.controller->applicationActivated(std::nullopt);
    rig.front.reset();
    double t = rig.letter(101, {1, 1, 1, 1});
    EXPECT_EQ(rig.sink->typed, "");
    EXPECT_TRUE(rig.sound->calls().empty());
    // Keyed before the owner was lost, the letter closes after: still typed nowhere.
    rig.front = AnywhereRig::otherPID;
    t = rig.key(t + 1, {1, 1});
    rig.front.reset();
    rig.scheduler.advanceTo(t + 3 * unit);
    drainMainQueue();
    EXPECT_EQ(rig.sink->typed, "");
    // An owner that can be told again: typed.
    rig.front = AnywhereRig::otherPID;
    rig.letter(t + 1, {1, 1, 1, 1});
    EXPECT_EQ(rig.sink->typed, "H");
}

// The platform's news of the application in front reaches the controller: a switch between two
// other applications ends the run, mid-word and mid-letter, so nothing of one lands in the next.
TEST(AnywhereController, ASwitchBetweenTwoOtherApplicationsEndsTheRun) {
    constexpr std::int32_t first = 42;
    constexpr std::int32_t second = 43;
    AnywhereRig rig;
    rig.front = first;
    std::optional<ApplicationNews> news;
    QObject* watcher = nullptr;
    AnywherePlatform platform = inertAnywherePlatform();
    platform.watchApplications = [&](QObject* owner, ApplicationNews given) {
        watcher = owner;
        news = std::move(given);
    };
    followApplications(platform, *rig.controller);
    ASSERT_TRUE(news && news->activated);
    EXPECT_EQ(watcher, rig.controller.get()) << "the watch lives as long as the controller";

    double t = rig.letter(101, {1, 1, 1, 1});
    EXPECT_EQ(rig.controller->plan().ledger(), "H");
    rig.front = second;
    news->activated(second);
    EXPECT_EQ(rig.sink->ends, std::vector{RunEnd::interrupted});
    EXPECT_TRUE(rig.controller->plan().ledger().isEmpty());

    // Two dits keyed in the second, two more after the first came back: no H in either.
    t = rig.key(t + 1, {1, 1});
    rig.front = first;
    news->activated(first);
    rig.letter(t + unit, {1, 1});
    EXPECT_EQ(rig.sink->typed, "HI");
    EXPECT_EQ(rig.sink->ends, (std::vector{RunEnd::interrupted, RunEnd::interrupted}));

    // An application starting or ending reaches it too: the other edition keeps it aside.
    rig.running = {Identity::text(Identity::otherEditionBundleID)};
    news->launched(Identity::text(Identity::otherEditionBundleID));
    EXPECT_EQ(rig.controller->state(), AnywhereState::otherEdition);
    news->terminated(Identity::text(Identity::otherEditionBundleID));
    EXPECT_EQ(rig.controller->state(), AnywhereState::on);
}

// Asleep, locked or switched away: the run ends and nothing is typed until the session is back.
TEST(AnywhereController, AnAwaySessionEndsTheRunAndTypesNothing) {
    AnywhereRig rig;
    double t = rig.key(101, {1, 1});
    rig.controller->setSessionAway(true);
    EXPECT_FALSE(rig.controller->gated().enabled());
    t = rig.letter(t + unit, {1, 1});
    t = rig.letter(t, {1, 1, 1, 1});
    EXPECT_EQ(rig.sink->typed, "");
    rig.controller->setSessionAway(false);
    EXPECT_TRUE(rig.controller->gated().enabled());
    rig.letter(t + 1, {1, 1, 1, 1});
    EXPECT_EQ(rig.sink->typed, "H");
}

} // namespace
} // namespace kestrune
