/*
 * Runs OnboardingModule on the parts of OnboardingRig and checks both directions: keyed presses
 * pass through the instrument to the module's controller and on to the view in its panel, and
 * clicks on the panel's buttons go back to the library, the navigator and the share action. The
 * order matters: the rig's own controller is dropped, the module is built, the navigator goes to
 * the onboarding place, and then the panel is made.
 */
#include "OnboardingRig.h"

#include "MorseWidgets/Keycap.h"
#include "MorseApp/Onboarding/MakeItYoursSheet.h"
#include "MorseApp/Onboarding/OnboardingModule.h"
#include "MorseApp/Onboarding/OnboardingView.h"
#include "MorseApp/Support/Waiting.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrune::test {
namespace {

QPushButton* button(QWidget* panel, const QString& title) {
    // Asks isHidden() and not isVisible(), so a button in a panel that was never shown is found
    // too. The first match wins, and null means no button has that title now; titles change for a
    // moment after some clicks.
    for (QPushButton* candidate : panel->findChildren<QPushButton*>()) {
        if (candidate->text() == title && !candidate->isHidden()) {
            return candidate;
        }
    }
    return nullptr;
}

// The panel of the module follows its controller and hands each button to it.
TEST(OnboardingPlace, ThePanelFollowsTheFlowSavesTheSOSAndDoneGoesHome) {
    OnboardingRig rig;
    // The module builds a controller of its own on the same parts.
    rig.subscription = {};
    // Released after its subscription, in the same order as in the rig. If it stayed, two
    // controllers would work on one instrument, navigator and set of stores.
    rig.onboarding.reset();
    OnboardingModule module{std::make_unique<ControllerOnboardingInstrument>(rig.instrument)};
    module.build(PlaceParts{.controller = rig.instrument,
                            .store = *rig.settings,
                            .navigator = rig.navigator,
                            .progress = rig.progress.get(),
                            .recorder = &rig.recorder,
                            .library = rig.library.get()});
    ASSERT_NE(module.controller(), nullptr);
    EXPECT_TRUE(module.shows(Place::makeOnboarding()));
    EXPECT_FALSE(module.shows(Place::makeHome()));
    rig.navigator.go(Place::makeOnboarding());
    std::unique_ptr<QWidget> panel(module.makePanel(Place::makeOnboarding()));
    panel->resize(800, 400);
    panel->show();
    auto* view = panel->findChild<OnboardingView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model().kind, OnboardingModel::Kind::reveal);

    // A hold of 0.05 seconds is enough to leave the reveal, whatever letter it would make.
    rig.press(0.05);
    EXPECT_EQ(view->model(), OnboardingModel::makeFirstLetter(u'E', false));
    rig.key(u'E');
    rig.key(u'T');
    for (const QChar letter : OnboardingController::letters) {
        rig.key(letter);
    }
    ASSERT_EQ(view->model(), OnboardingModel::makeFinale());
    QPushButton* save = button(panel.get(), QStringLiteral("Save"));
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton);
    // Checked right after the click, so the entry must be in the library before the click returns.
    EXPECT_EQ(rig.library->items().size(), 1u);
    QPushButton* share = button(panel.get(), QStringLiteral("Share Tape Image"));
    ASSERT_NE(share, nullptr);
    EXPECT_FALSE(share->isEnabled()) << "no share until the shell hands one";

    QTest::mouseClick(button(panel.get(), QStringLiteral("Continue")), Qt::LeftButton);
    EXPECT_EQ(view->model(), OnboardingModel::makeMakeItYours());
    // The sheet follows the stored settings in place.
    rig.settings->modify([](AppSettings& settings) { settings.sound.setPitch(750); });
    EXPECT_EQ(view->sheet()->pitchText()->text(), QStringLiteral("750 Hz"));
    // Recording starts at the recorder itself, not at the sheet's button, so the label shows that
    // the panel follows the recorder.
    rig.recorder.setRecording(KeyRecorder::Role::straight);
    EXPECT_EQ(view->sheet()->keycap()->label(), QStringLiteral("Press a key"));

    QTest::mouseClick(button(panel.get(), QStringLiteral("Done")), Qt::LeftButton);
    // The move home need not be complete when the click returns, so the test waits for it before
    // the checks below.
    ASSERT_TRUE(waitUntil([&] { return rig.navigator.place() == Place::makeHome(); }));
    EXPECT_TRUE(rig.progress->progress().onboardingDone);
    // The recording started above is still open when Done is clicked; leaving has to end it.
    EXPECT_FALSE(rig.recorder.recording());
}

TEST(OnboardingPlace, TheShellsShareActionEnablesTheFinalesShareButton) {
    OnboardingRig rig;
    rig.subscription = {};
    rig.onboarding.reset();
    // Declared before the module, whose share action writes to it by reference.
    QWidget* anchored = nullptr;
    OnboardingModule module(std::make_unique<ControllerOnboardingInstrument>(rig.instrument),
                            [&anchored](QWidget* anchor) { anchored = anchor; });
    module.build(PlaceParts{.controller = rig.instrument,
                            .store = *rig.settings,
                            .navigator = rig.navigator,
                            .progress = rig.progress.get(),
                            .recorder = &rig.recorder,
                            .library = rig.library.get()});
    rig.navigator.go(Place::makeOnboarding());
    std::unique_ptr<QWidget> panel(module.makePanel(Place::makeOnboarding()));
    rig.press(0.05);
    rig.key(u'E');
    rig.key(u'T');
    for (const QChar letter : OnboardingController::letters) {
        rig.key(letter);
    }
    QPushButton* share = button(panel.get(), QStringLiteral("Share Tape Image"));
    ASSERT_NE(share, nullptr);
    ASSERT_TRUE(share->isEnabled());
    // The panel is never shown here, so click() is called on the button in place of a mouse event.
    // A disabled QPushButton ignores click(), hence the assertion before it.
    share->click();
    EXPECT_EQ(anchored, share);
    ASSERT_TRUE(module.controller()->shareSubject());
}

} // namespace
} // namespace kestrune::test
