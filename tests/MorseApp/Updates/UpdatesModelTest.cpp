/*
 * Tests the settings row, the wiring that holds an install back while a share is being made, the
 * reading of the build number and the timer that runs an action at a date. The fixture stacks a
 * real controller, a model over it and the wiring over both, with fakes at the edges. Checks wait
 * in pending until a test answers them, and what an install does is written to steps in order. The
 * wiring's delays run on a fake scheduler, apart from the fixed time the controller sees.
 */
#include "MorseApp/Updates/UpdatesModel.h"

#include "MorseApp/Support/Waiting.h"
#include "MorseApp/Updates/LiveUpdates.h"
#include "Support/FakeTime.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace kestrune {
namespace {

// A share that a test starts and ends.
class FakeShare final : public ShareActivity {
public:
    bool busy = false;
    std::function<void()> ended;
    bool making() const override { return busy; }
    void onEnded(std::function<void()> action) override { ended = std::move(action); }
    // Clears busy before the call, so that the action finds the share finished. The action must
    // have been set through onEnded(), as calling an empty std::function throws.
    void end() {
        busy = false;
        ended();
    }
};

// The members build on each other from top to bottom: settings, controller, model, wiring. Keep
// that order, since each holds on to the ones above it.
class UpdatesWiringTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QSettings defaults{folder.path() + "/defaults.ini", QSettings::IniFormat};
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    std::vector<std::function<void(UpdateResult)>> pending;
    // Due dates only. The action that comes with each is dropped, so a scheduled run never fires
    // in this fixture.
    std::vector<QDateTime> armed;
    bool verifies = true;
    UpdateController controller{{
        [this](auto done) { pending.push_back(std::move(done)); },
        &defaults,
        [this] { return now; },
        [this](const QDateTime& due, auto) { armed.push_back(due); },
        [](const VerifiedPackage&) {},
        [this](const QString&, const AppcastItem&) -> std::optional<QByteArray> {
            return verifies ? std::optional<QByteArray>("verified bytes") : std::nullopt;
        },
    }};
    UpdatesModel model{controller};
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    FakeShare share;
    std::vector<QString> steps;
    UpdatesWiring wiring{model,
                         &share,
                         {[this] { steps.push_back("prepare"); },
                          [this](const VerifiedPackage& p) {
                              steps.push_back("install " + QString::fromLatin1(p.bytes));
                          },
                          scheduler.scheduler()}};

    // Brings the controller to a ready offer through a whole check. It answers the newest
    // callback, because a test may have left an answered one in the list.
    void offer(const QString& version) {
        controller.checkNow();
        AppcastItem item;
        item.shortVersion = version;
        item.build = 5;
        auto done = std::move(pending.back());
        pending.pop_back();
        done({UpdateResult::Ready{item, "/staged/Kestrune-" + version + ".tar.xz"}});
    }
};

TEST_F(UpdatesWiringTest, TheRowFollowsTheControllerAndTheSwitch) {
    EXPECT_EQ(model.row(),
              (UpdatesRowModel{true, "Kestrune checks for updates once a day.", false, false}));
    int changes = 0;
    const Subscription subscription =
        model.rowModel().subscribe([&](const UpdatesRowModel&) { ++changes; });
    changes = 0; // the row it starts with is not a change
    model.setAutomatic(false);
    EXPECT_EQ(model.row().status, "Kestrune checks only when you click Check Now.");
    EXPECT_FALSE(model.row().automatic);

    model.checkNow();
    EXPECT_EQ(model.row(), (UpdatesRowModel{false, "Checking for updates", true, false}));
    pending.back()(
        {UpdateResult::Failed{"Kestrune could not check for updates. Try again later."}});
    EXPECT_EQ(model.row().status, "Kestrune could not check for updates. Try again later.");
    // Three changes: the switch going off, the check starting and the check failing.
    EXPECT_EQ(changes, 3);

    offer("2.1");
    EXPECT_EQ(model.row(),
              (UpdatesRowModel{false, "Version 2.1 is ready to install.", false, true}));
}

TEST_F(UpdatesWiringTest, SwitchingOnAfterADayChecksAtOnceAndWithinTheDayOnlyArms) {
    defaults.setValue("updatesAutomatic", false);
    defaults.setValue("updatesCheckedAt", now.addSecs(-2 * 86400));
    // The last check was two days ago, so switching on begins one at once instead of waiting for a
    // scheduled date.
    model.setAutomatic(true);
    EXPECT_EQ(pending.size(), 1u);

    pending.back()({UpdateResult::UpToDate{}});
    pending.clear();
    armed.clear();
    model.setAutomatic(false);
    model.setAutomatic(true);
    // The check just answered counts as made now, so switching off and on again finds nothing due.
    EXPECT_TRUE(pending.empty());
}

TEST_F(UpdatesWiringTest, AnInstallDuringAShareWaitsThenRunsByItselfWhenTheShareEnds) {
    offer("2.1");
    share.busy = true;
    model.install();
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(model.row().status, "Installs when the share is done.");
    // The button stays enabled while the install waits, so a second press must be harmless; the
    // next lines try it.
    EXPECT_TRUE(model.row().canInstall);
    model.install(); // pressing again keeps waiting
    EXPECT_TRUE(steps.empty());

    share.end();
    // Nobody presses again: the end of the share starts the held install, with the preparation
    // before the package is opened.
    EXPECT_THAT(steps, ::testing::ElementsAre("prepare", "install verified bytes"));
}

TEST_F(UpdatesWiringTest, AShareThatEndsWithNoInstallWaitingDoesNothing) {
    offer("2.1");
    // Busy without an install being asked for, so the end of the share finds nothing to carry out
    // and the offer stands.
    share.busy = true;
    share.end();
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(controller.state().kind, UpdateController::State::Kind::ready);
}

TEST_F(UpdatesWiringTest, AChangedPackageIsNotInstalled) {
    offer("2.1");
    verifies = false;
    EXPECT_FALSE(wiring.installUpdate());
    // The preparation runs before the package is verified again, so it is in the list even though
    // no install follows.
    EXPECT_THAT(steps, ::testing::ElementsAre("prepare"));
    EXPECT_FALSE(model.row().canInstall);
}

TEST_F(UpdatesWiringTest, AWakeStartsTheScheduleAMinuteLater) {
    defaults.setValue("updatesCheckedAt", now.addSecs(-2 * 86400));
    wiring.woke();
    wiring.woke();
    EXPECT_TRUE(pending.empty());
    // Just short of the minute, both wakes are still waiting; the next tenth of a second brings
    // them due.
    scheduler.advance(59.9);
    EXPECT_TRUE(pending.empty());
    scheduler.advance(0.1);
    EXPECT_EQ(pending.size(), 1u); // the second wake joined the running check
}

} // namespace
} // namespace kestrune

namespace kestrune {
namespace {

TEST(UpdateBuild, OnlyAPositiveDecimalBuildNumberBuildsAnUpdater) {
    // Blanks and a plus sign are refused although common number parsing lets them through. The
    // last entry has twenty digits and does not fit in 64 bits, whose signed maximum is about
    // 9.2e18.
    const std::vector<std::pair<QString, std::optional<std::int64_t>>> cases = {
        {"1", 1},
        {"42", 42},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"", std::nullopt},
        {"1.0", std::nullopt},
        {"7a", std::nullopt},
        {" 7", std::nullopt},
        {"+7", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, build] : cases) {
        EXPECT_EQ(UpdateBuild::currentBuild(text), build) << text.toStdString();
    }
}

TEST(ScheduleAt, RunsAtOnceForADatePassedAndNotBeforeItsDate) {
    QObject context;
    QDateTime now = QDateTime::currentDateTimeUtc();
    int runs = 0;
    scheduleAt(
        &context, [&] { return now; }, now.addSecs(-5), [&] { ++runs; });
    // Even an overdue action may need a turn of the event loop, so the test waits for it instead
    // of reading the count directly.
    ASSERT_TRUE(test::waitUntil([&] { return runs == 1; }));
    scheduleAt(
        &context, [&] { return now; }, now.addSecs(3600 * 5), [&] { ++runs; });
    // Gives a timer that was wrongly set to zero the chance to fire; without this the count would
    // prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace kestrune
