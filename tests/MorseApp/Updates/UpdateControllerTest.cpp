/*
 * Runs an update controller with its clock, schedule, check, opener and verification replaced by
 * lambdas over fixture fields, so that no test waits or reaches a network. A check begun by
 * start(), checkNow() or a scheduled run parks its callback in pendingChecks until answer() ends
 * it with a chosen result. What the controller arms lands in the fake calendar, where advance()
 * fires it as the clock passes its date. The tests read the outcome from the state, the count of
 * checks, the armed dates and the stored date of the last check.
 */
#include "MorseApp/Updates/UpdateController.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <map>

namespace kestrune {
namespace {

using Kind = kestrune::UpdateController::State::Kind;

const QDateTime tenOClock(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

// Wall-clock time that moves only when the test moves it, and the runs scheduled on it.
class FakeCalendar {
public:
    QDateTime now = tenOClock;
    // Ordered by date, which advance() relies on to fire the earliest first; two runs may share a
    // date.
    std::multimap<QDateTime, std::function<void()>> runs;

    // The returned action keeps a pointer to this calendar, so the calendar must stay in place and
    // outlive the controller that gets it.
    UpdateController::ScheduleAction schedule() {
        return [this](const QDateTime& due, std::function<void()> action) {
            runs.emplace(due, std::move(action));
        };
    }
    // Moves the clock, running each scheduled run as its date passes.
    void advance(qint64 seconds) {
        const QDateTime until = now.addSecs(seconds);
        while (!runs.empty() && runs.begin()->first <= until) {
            // Taken out of the map before it runs, because a run may schedule the next one. A new
            // run that is due within the same advance fires in this loop too.
            auto node = runs.extract(runs.begin());
            // The action sees its own due date as the time: in an advance from 0 to 86400, a run
            // due at 3600 runs at 3600. The later date counts, so an overdue run cannot turn the
            // clock back.
            now = std::max(now, node.key());
            node.mapped()();
        }
        now = until;
    }
    // Earliest first. Runs that the controller has since replaced are listed too until they fire.
    std::vector<QDateTime> dates() const {
        std::vector<QDateTime> out;
        for (const auto& [due, action] : runs) {
            out.push_back(due);
        }
        return out;
    }
};

AppcastItem item(const QString& version) {
    AppcastItem i;
    i.shortVersion = version;
    i.build = 22;
    i.url = "https://updates.example/k.tar.xz";
    return i;
}

UpdateResult ready(const QString& version) {
    return {UpdateResult::Ready{item(version), "/staged/Kestrune-" + version + ".tar.xz"}};
}

const UpdateResult failed{
    UpdateResult::Failed{"Kestrune could not check for updates. Try again later."}};

// Has the same name as the class under test and hides it from here on, so the tests below write
// kestrune::UpdateController when they mean the real one.
class UpdateController : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QSettings defaults{folder.path() + "/defaults.ini", QSettings::IniFormat};
    FakeCalendar calendar;
    std::vector<std::function<void(UpdateResult)>> pendingChecks;
    int checks = 0;
    std::vector<VerifiedPackage> opened;
    bool verifies = true;
    std::vector<kestrune::UpdateController::State> published;
    Subscription subscription;

    // Declared after the fields its lambdas and its settings pointer use, so those exist before it
    // and outlast it.
    kestrune::UpdateController controller{{
        [this](std::function<void(UpdateResult)> done) {
            ++checks;
            pendingChecks.push_back(std::move(done));
        },
        &defaults,
        [this] { return calendar.now; },
        calendar.schedule(),
        [this](const VerifiedPackage& p) { opened.push_back(p); },
        [this](const QString&, const AppcastItem&) -> std::optional<QByteArray> {
            // The verification at install time: it gives the bytes to open, or nothing once a test
            // has cleared verifies.
            return verifies ? std::optional<QByteArray>("bytes") : std::nullopt;
        },
    }};

    void SetUp() override {
        subscription = controller.model().subscribe(
            [this](const kestrune::UpdateController::State& s) { published.push_back(s); });
        published.clear(); // the state it starts with is not a publication
    }

    // Ends the check that has waited longest. With none waiting, the assertion fails and returns
    // from here, not from the calling test.
    void answer(const UpdateResult& result) {
        ASSERT_FALSE(pendingChecks.empty());
        // Moved out and erased before the call, so that a check begun inside the callback can
        // append to the list.
        auto done = std::move(pendingChecks.front());
        pendingChecks.erase(pendingChecks.begin());
        done(result);
    }
    void setCheckedAt(const QDateTime& date) { defaults.setValue("updatesCheckedAt", date); }
    QDateTime checkedAt() { return defaults.value("updatesCheckedAt").toDateTime(); }
};

TEST_F(UpdateController, FirstStartRecordsNowAndArmsTheNextDay) {
    controller.start();
    // With no stored date, the start itself counts as the last check: nothing runs now, and the
    // first check is due 86400 seconds on.
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(checkedAt(), tenOClock);
    EXPECT_THAT(calendar.dates(), ::testing::ElementsAre(tenOClock.addSecs(86400)));
    EXPECT_EQ(controller.state().kind, Kind::idle);

    calendar.advance(86400);
    EXPECT_EQ(checks, 1);
}

TEST_F(UpdateController, ChecksWhenADayHasPassedElseArmsTheRest) {
    setCheckedAt(tenOClock.addSecs(-23 * 3600));
    controller.start();
    EXPECT_EQ(checks, 0);
    EXPECT_THAT(calendar.dates(), ::testing::ElementsAre(tenOClock.addSecs(3600)));

    calendar.advance(3600);
    EXPECT_EQ(checks, 1);
    // Still checking, since the test leaves the callback in pendingChecks unanswered.
    EXPECT_EQ(controller.state().kind, Kind::checking);
}

TEST_F(UpdateController, AFailureRetriesInAnHourAndASuccessTheNextDay) {
    setCheckedAt(tenOClock.addSecs(-25 * 3600));
    controller.start();
    ASSERT_EQ(checks, 1);
    answer(failed);
    EXPECT_EQ(controller.state().kind, Kind::failed);
    EXPECT_EQ(controller.state().statusText(),
              std::get<UpdateResult::Failed>(failed.value).sentence);
    // The failure is stored as a check made 23 hours ago: 3600 - 86400 = -82800. The usual one-day
    // rule then gives a retry in 3600 seconds, and a restart in between would find the same date.
    EXPECT_EQ(checkedAt(), tenOClock.addSecs(-82800));
    EXPECT_THAT(calendar.dates(), ::testing::ElementsAre(tenOClock.addSecs(3600)));

    calendar.advance(3600);
    ASSERT_EQ(checks, 2);
    answer({UpdateResult::UpToDate{}});
    EXPECT_EQ(controller.state().statusText(), "Kestrune is up to date.");
    EXPECT_THAT(calendar.dates(), ::testing::ElementsAre(tenOClock.addSecs(3600 + 86400)));
}

// A failed Check Now while tomorrow's run is armed comes back within the hour; the run armed
// for tomorrow then fires without checking, and one run stays pending.
TEST_F(UpdateController, AFailedCheckNowRetriesWithinTheHourDespiteTheDayAheadRun) {
    setCheckedAt(tenOClock);
    controller.start();
    ASSERT_THAT(calendar.dates(), ::testing::ElementsAre(tenOClock.addSecs(86400)));

    calendar.advance(600);
    controller.checkNow();
    answer(failed);
    // The check failed 600 seconds in, so the retry is due at 4200, well before the run already
    // armed for 86400.
    EXPECT_EQ(controller.armedFor(), tenOClock.addSecs(600 + 3600));

    calendar.advance(3600);
    EXPECT_EQ(checks, 2);
    answer({UpdateResult::UpToDate{}});
    // 4200 + 86400 = 90600. The run from the start is still in the calendar at 86400, so two runs
    // are pending while armedFor() names the one that counts.
    const QDateTime next = tenOClock.addSecs(600 + 3600 + 86400);
    EXPECT_EQ(controller.armedFor(), next);

    calendar.advance(86400 - 600 - 3600); // the stale run of the first day fires here
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(controller.armedFor(), next);
    calendar.advance(600 + 3600);
    EXPECT_EQ(checks, 3);
}

TEST_F(UpdateController, AutomaticChecksOffLeaveOnlyCheckNow) {
    defaults.setValue("updatesAutomatic", false);
    setCheckedAt(tenOClock.addSecs(-3 * 86400));
    controller.start();
    EXPECT_EQ(checks, 0);
    // Three days without a check would be overdue, but with the switch off nothing is checked or
    // armed, and a successful Check Now arms nothing either.
    EXPECT_TRUE(calendar.runs.empty());

    controller.checkNow();
    answer({UpdateResult::UpToDate{}});
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(calendar.runs.empty());
}

TEST_F(UpdateController, ValuesOfTheWrongTypeReadAsAbsentAndAFutureDateAsNow) {
    defaults.setValue("updatesAutomatic", "maybe");
    EXPECT_TRUE(controller.automaticChecks());
    // A number where a date belongs counts as no date, so the start records the present time as on
    // a first start.
    defaults.setValue("updatesCheckedAt", 12);
    controller.start();
    EXPECT_EQ(checkedAt(), tenOClock);

    // Drops the run armed by the first controller, so that the dates read below come from the
    // second one alone.
    calendar.runs.clear();
    kestrune::UpdateController fresh{{[](auto) {}, &defaults, [this] { return calendar.now; },
                                      calendar.schedule(), [](const auto&) {},
                                      [](const auto&, const auto&) { return std::nullopt; }}};
    // Five years ahead would otherwise hold off checks for that long; taken as now, it puts the
    // next one a day away.
    setCheckedAt(tenOClock.addYears(5));
    fresh.start();
    EXPECT_THAT(calendar.dates(), ::testing::ElementsAre(tenOClock.addSecs(86400)));
}

TEST_F(UpdateController, TwoQuickCheckNowsRunOneCheck) {
    int ended = 0;
    controller.checkNow([&] { ++ended; });
    // Joins the check under way. Its callback is kept beside the first, and both run when that one
    // check ends.
    controller.checkNow([&] { ++ended; });
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(ended, 0);
    answer({UpdateResult::UpToDate{}});
    EXPECT_EQ(ended, 2);
}

TEST_F(UpdateController, AFailedCheckKeepsTheOfferStanding) {
    controller.checkNow();
    answer(ready("2.1"));
    ASSERT_TRUE(controller.canInstall());
    EXPECT_EQ(controller.state().statusText(), "Version 2.1 is ready to install.");

    controller.checkNow();
    // The failure does not replace the offer of 2.1: the state goes back to ready, not to failed.
    answer(failed);
    EXPECT_EQ(controller.state().kind, Kind::ready);
    EXPECT_EQ(controller.state().version, "2.1");
    EXPECT_TRUE(controller.canInstall());
}

TEST_F(UpdateController, WaitsForAShareThenInstallsTheReverifiedBytes) {
    controller.checkNow();
    answer(ready("2.1"));
    controller.waitForVideo();
    EXPECT_EQ(controller.state().statusText(), "Installs when the share is done.");
    controller.checkNow(); // does nothing while the install waits
    EXPECT_EQ(checks, 1);

    ASSERT_TRUE(controller.install());
    ASSERT_EQ(opened.size(), 1u);
    // The opener gets what the verification at install time returned, not something read when the
    // offer was made.
    EXPECT_EQ(opened[0].bytes, "bytes");
    EXPECT_EQ(opened[0].version, "2.1");
    EXPECT_EQ(controller.state().kind, Kind::ready);
}

TEST_F(UpdateController, APackageThatChangedIsNotOpenedAndTheOfferIsWithdrawn) {
    controller.checkNow();
    answer(ready("2.1"));
    // From here the verification gives nothing, as when the staged file was altered after the
    // check.
    verifies = false;
    EXPECT_FALSE(controller.install());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(controller.state().statusText(),
              "The update changed after Kestrune checked it, so Kestrune did not open it.");
    EXPECT_FALSE(controller.canInstall());
}

TEST_F(UpdateController, StartTwiceStillArmsOneRunAndChecksOnce) {
    setCheckedAt(tenOClock.addSecs(-25 * 3600));
    controller.start();
    // The first start has a check running, so this one must not begin another. After the answer,
    // two more starts find the next day's run armed and add none.
    controller.start();
    EXPECT_EQ(checks, 1);
    answer({UpdateResult::UpToDate{}});
    controller.start();
    controller.start();
    EXPECT_EQ(calendar.runs.size(), 1u);
}

} // namespace
} // namespace kestrune
