/*
 * Checks the updates section by itself and then within the General settings. The first two tests
 * give it models by hand, comparing which controls appear and which callbacks they run. The last
 * one joins a real controller and model to the settings view, with the update check held back so
 * that the test decides when it finishes.
 */
#include "MorseApp/Settings/UpdatesSection.h"

#include "MorseWidgets/Theme.h"
#include "MorseApp/Settings/FormSection.h"
#include "MorseApp/Settings/SettingsTesting.h"
#include "MorseApp/Settings/SettingsView.h"
#include "MorseApp/Settings/SwitchButton.h"
#include "MorseApp/Instrument/Views/KeyRecorder.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrune {
namespace {

TEST(UpdatesSection, ShowsCheckNowOrInstallAndTheSpinnerWhileChecking) {
    UpdatesSection section(460);
    section.show();
    EXPECT_EQ(section.section()->header()->text(), "Updates");
    EXPECT_EQ(section.section()->footer()->text(),
              "Updates are signed and checked before they install.");

    // In order, the model holds the automatic switch, the status text, whether a check is running
    // and whether an update is ready to install. During a check the button stays in place but is
    // disabled, so a second check cannot be started from it.
    section.setModel({true, "Checking for updates", true, false});
    EXPECT_TRUE(section.automatic()->isChecked());
    EXPECT_TRUE(section.spinner()->isVisible());
    EXPECT_TRUE(section.checkNow()->isVisible());
    EXPECT_FALSE(section.checkNow()->isEnabled());
    EXPECT_FALSE(section.install()->isVisible());
    EXPECT_EQ(section.status()->palette().color(QPalette::WindowText), Theme::secondaryLabel());

    section.setModel({false, "Version 2.1 is ready to install.", false, true});
    EXPECT_FALSE(section.automatic()->isChecked());
    EXPECT_FALSE(section.spinner()->isVisible());
    EXPECT_FALSE(section.checkNow()->isVisible());
    EXPECT_TRUE(section.install()->isVisible());
    EXPECT_EQ(section.install()->text(), "Install and Relaunch");
    EXPECT_EQ(section.status()->palette().color(QPalette::WindowText), Theme::label());
}

TEST(UpdatesSection, HandsEachControlToItsAction) {
    UpdatesSection section(460);
    std::vector<QString> calls;
    section.onAutomatic = [&](bool on) { calls.push_back(on ? "on" : "off"); };
    section.onCheckNow = [&] { calls.push_back("check"); };
    section.onInstall = [&] { calls.push_back("install"); };
    section.setModel({true, "Kestrune checks for updates once a day.", false, false});
    section.automatic()->click();
    section.checkNow()->click();
    // The click above left the switch off, and this model turns it on again. The expected list has
    // no "on", so a change made by setModel must not be reported as if the user had made it.
    section.setModel({true, "Version 2.1 is ready to install.", false, true});
    section.install()->click();
    EXPECT_EQ(calls, (std::vector<QString>{"off", "check", "install"}));
}

TEST(UpdatesSection, TheGeneralSettingsShowTheLiveSectionLast) {
    test::SettingsRig rig;
    KeyRecorder recorder;
    QTemporaryDir folder;
    QSettings defaults(folder.path() + "/defaults.ini", QSettings::IniFormat);
    // Holds the completion callbacks, so a check stays in progress until the test calls one.
    std::vector<std::function<void(UpdateResult)>> pending;
    // The scheduling callback drops what it is given, so no timed check can run during the test.
    // The clock is real, and installing does nothing.
    UpdateController controller({[&](auto done) { pending.push_back(std::move(done)); }, &defaults,
                                 [] { return QDateTime::currentDateTimeUtc(); },
                                 [](const QDateTime&, auto) {}, [](const VerifiedPackage&) {},
                                 [](const QString&, const AppcastItem&) { return std::nullopt; }});
    UpdatesModel model(controller);
    SettingsView view(rig.store, recorder, test::usKeyNames());
    // Taken before the section is added, so the comparison shows that the form grew to make room
    // for it.
    const int before = view.sizeHint().height();
    view.showUpdates(model);
    ASSERT_NE(view.updates(), nullptr);
    EXPECT_GT(view.sizeHint().height(), before);
    UpdatesSection& row = *view.updates()->view();
    EXPECT_EQ(row.status()->text(), "Kestrune checks for updates once a day.");

    row.checkNow()->click();
    EXPECT_EQ(row.status()->text(), "Checking for updates");
    ASSERT_EQ(pending.size(), 1u);
    // Finishing the check by hand lets both the "checking" text and the final text be seen, with
    // no timing involved.
    pending[0]({UpdateResult::UpToDate{}});
    EXPECT_EQ(row.status()->text(), "Kestrune is up to date.");
    // The switch begins on, so one click turns it off, and the choice must reach the settings
    // file.
    row.automatic()->click();
    EXPECT_EQ(defaults.value("updatesAutomatic").toString(), "false");
}

} // namespace
} // namespace kestrune
