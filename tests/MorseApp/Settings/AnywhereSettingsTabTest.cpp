/*
 * Tests the settings tab for typing in other apps from both ends. Clicks in AnywhereSettingsView
 * pass through AnywhereSettingsTab to the controller or the store, and changes in those come back
 * to the widgets, so most tests compare the stored settings with what the view shows. TabRig
 * builds the tab on the store and controller of AnywhereViewsRig and replaces the calls to the
 * desktop with records. The accessibility row is tested on a view alone, fed with values by hand.
 */
#include "MorseApp/Settings/AnywhereSettingsTab.h"

#include "../TypeAnywhere/Views/AnywhereViewsRig.h"
#include "MorseApp/Kit/AccentCheck.h"
#include "MorseApp/Settings/AnywhereSettingsView.h"
#include "MorseApp/Settings/SwitchButton.h"
#include "MorseCore/AppIdentity.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

struct TabRig {
    test::AnywhereViewsRig anywhere;
    int asked = 0;
    std::vector<QString> opened;
    // Declared last so that it is destroyed first, before the store and controller it was built on
    // and the records its opener writes to.
    std::unique_ptr<AnywhereSettingsTab> tab;

    TabRig(bool enabled, bool trusted)
        : anywhere(enabled, trusted) {
        SettingsOpener opener;
        opener.requestTrust = [this] { ++asked; };
        // Returns true to report that the desktop opened the address; nothing is really opened.
        opener.open = [this](const QString& address) {
            opened.push_back(address);
            return true;
        };
        opener.settingsAddress = QStringLiteral("settings://accessibility");
        tab = std::make_unique<AnywhereSettingsTab>(anywhere.store, *anywhere.controller, opener);
    }
    AnywhereSettingsView& view() { return tab->view(); }
    const AnywhereSettings& stored() { return anywhere.store.settings().anywhere; }
};

TEST(AnywhereSettingsTab, SwitchingOnGoesThroughTheControllerWhichAsksForAccess) {
    TabRig rig(false, false);
    int needs = 0;
    QObject::connect(rig.anywhere.controller.get(), &AnywhereController::needsAccess,
                     [&] { ++needs; });
    rig.view().enabledSwitch()->click();
    // The flag is stored although access is missing. The controller then waits in needsAccess, and
    // the switch stays on because it shows the stored wish and not whether typing works.
    EXPECT_TRUE(rig.stored().enabled);
    EXPECT_EQ(rig.anywhere.controller->state(), AnywhereState::needsAccess);
    EXPECT_EQ(needs, 1);
    EXPECT_TRUE(rig.view().enabledSwitch()->isChecked());
    EXPECT_EQ(rig.view().accessLabel()->text(), QStringLiteral("Not allowed"));
    EXPECT_TRUE(rig.view().openSettingsButton()->isVisibleTo(&rig.view()));
    EXPECT_EQ(rig.view().openSettingsButton()->text(), QStringLiteral("Open System Settings"));

    // The request for access is made on the first click only, while the settings open on both:
    // `asked` ends at 1 and `opened` at 2.
    rig.view().openSettingsButton()->click();
    rig.view().openSettingsButton()->click();
    EXPECT_EQ(rig.asked, 1);
    EXPECT_EQ(rig.opened.size(), 2u);
}

TEST(AnywhereSettingsTab, ASwitchTheControllerRefusesShowsTheStoredFlagAgain) {
    TabRig rig(false, true);
    // Lists the other edition among the running apps, which is what makes the controller refuse.
    // Access is granted in this rig, so it cannot be the cause.
    rig.anywhere.running = {Identity::text(Identity::otherEditionBundleID)};
    rig.view().enabledSwitch()->click();
    EXPECT_FALSE(rig.stored().enabled);
    EXPECT_FALSE(rig.view().enabledSwitch()->isChecked());
    EXPECT_TRUE(rig.view().otherEditionLabel()->text().startsWith(
        QStringLiteral("Another copy of Kestrune is running.")));
}

// The row "Accessibility" reads "Allowed" after the accent check mark, or "Not allowed" without
// it, and offers the desktop's settings either way: access allowed may be taken back there.
TEST(AnywhereSettingsView, TheAccessibilityRowOffersTheSettingsAllowedOrNot) {
    AnywhereSettingsView view;
    AnywhereSettingsView::Values values;
    values.allowedKeys.assign(AnywhereSettings::modifierKeys.begin(),
                              AnywhereSettings::modifierKeys.end());
    // The label sits in an inner widget of the row, so the row is two parents up. Searching only
    // its direct children then finds the row's name and leaves out the "Allowed" text.
    const auto* row = view.accessLabel()->parentWidget()->parentWidget();
    QStringList labels;
    for (const QLabel* label : row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        labels << label->text();
    }
    EXPECT_EQ(labels, QStringList{QStringLiteral("Accessibility")});
    ASSERT_NE(view.accessMark(), nullptr);
    EXPECT_EQ(view.accessMark()->model().size, 12);
    EXPECT_EQ(view.accessMark()->sizeHint(), QSize(12, 12));
    // Ends on false again, so the mark must also go away and not just appear.
    for (const bool trusted : {false, true, false}) {
        values.trusted = trusted;
        view.setValues(values);
        EXPECT_EQ(view.accessLabel()->text(),
                  trusted ? QStringLiteral("Allowed") : QStringLiteral("Not allowed"));
        // The view is never shown, so isVisible() would be false throughout; isVisibleTo() tells
        // whether the mark would show along with the view.
        EXPECT_EQ(view.accessMark()->isVisibleTo(&view), trusted);
        EXPECT_TRUE(view.openSettingsButton()->isVisibleTo(&view)) << "trusted: " << trusted;
        EXPECT_EQ(view.openSettingsButton()->text(), QStringLiteral("Open System Settings"));
    }
    // Allowed, as the tab shows it, to be looked at.
    const QString shots = qEnvironmentVariable("KESTRUNE_SCREENSHOTS");
    // Without the variable the test writes no picture.
    if (!shots.isEmpty()) {
        values.trusted = true;
        view.setValues(values);
        view.grab().save(QDir(shots).filePath(QStringLiteral("anywhere-tab-allowed.png")));
    }
}

TEST(AnywhereSettingsTab, KeysOutsideTheSixNeverReachTheStore) {
    TabRig rig(false, true);
    // A copy, because stored() returns a reference, and comparing that with itself later would
    // prove nothing.
    const AnywhereSettings before = rig.stored();
    AnywhereSettings edited = before;
    // Each edit starts again from `before` and spoils one field, so every field is refused on its
    // own account. 60 lies between 54 and 62, both of which the pickers store in these tests, so a
    // check of the range alone would not keep it out.
    for (const std::uint16_t bad : {std::uint16_t{0}, std::uint16_t{49}, std::uint16_t{60}}) {
        edited = before;
        edited.straightKey = bad;
        rig.tab->change(edited);
        edited = before;
        edited.ditKey = bad;
        rig.tab->change(edited);
        edited = before;
        edited.dahKey = bad;
        rig.tab->change(edited);
    }
    EXPECT_EQ(rig.stored(), before);

    // A picker offers the six, by name, and writes the chosen one.
    QComboBox& picker = *rig.view().straightPicker();
    ASSERT_EQ(picker.count(), 6);
    EXPECT_EQ(picker.itemText(0), QStringLiteral("Right Alt"));
    // Qt sends activated() when the user chooses, not when code sets the index, so the test emits
    // it itself. Index 2 stands for key 62.
    picker.setCurrentIndex(2);
    emit picker.activated(2);
    EXPECT_EQ(rig.stored().straightKey, 62);
}

TEST(AnywhereSettingsTab, TheKeyingModeChoosesThePickers) {
    TabRig rig(false, true);
    EXPECT_FALSE(rig.view().straightRow()->isHidden());
    EXPECT_TRUE(rig.view().ditRow()->isHidden());
    // The change is made in the store and not in the tab, so the rows have to follow the store.
    rig.anywhere.store.modify(
        [](AppSettings& settings) { settings.instrument.keying.kind = KeyingMode::Kind::paddles; });
    EXPECT_TRUE(rig.view().straightRow()->isHidden());
    EXPECT_FALSE(rig.view().ditRow()->isHidden());
    EXPECT_FALSE(rig.view().dahRow()->isHidden());
    // The index carried by the signal decides the key: 1 is stored as 54.
    emit rig.view().dahPicker()->activated(1);
    EXPECT_EQ(rig.stored().dahKey, 54);
}

// The footnote names the keys that key Morse in the window as they are bound, and follows a new
// binding or keying mode while the tab is open.
TEST(AnywhereSettingsTab, TheFootnoteNamesTheKeysBoundInTheWindow) {
    TabRig rig(false, true);
    const QLabel& footnote = *rig.view().otherEditionLabel();
    // Reads the label's text at each call, so the same check works after every change to the
    // store.
    const auto says = [&](const char* sentence) {
        return footnote.text().contains(QLatin1String(sentence));
    };
    // Includes the words on both sides, which fixes the place of the sentence in the footnote as
    // well as its wording.
    EXPECT_TRUE(says(" finish it. Space keys Morse only in this window. If Right Alt"))
        << footnote.text().toStdString();

    // The first key of a binding is the straight key, the other two are the paddles. So {62, 58,
    // 61} reads "Right Control" with a straight key and "Left Alt and Right Alt" with paddles, and
    // the keying mode alone decides which part is named.
    struct Case {
        const char* name;
        KeyingMode::Kind keying;
        KeyBinding binding;
        const char* sentence;
    };
    const Case cases[] = {
        {"Right Control as the straight key",
         KeyingMode::Kind::straight,
         {62, 58, 61},
         "Right Control keys Morse only in this window."},
        {"paddles",
         KeyingMode::Kind::paddles,
         {62, 58, 61},
         "Left Alt and Right Alt key Morse only in this window."},
        {"other paddles",
         KeyingMode::Kind::paddles,
         {62, 59, 55},
         "Left Control and Left Super key Morse only in this window."},
        {"Space again", KeyingMode::Kind::straight, {}, "Space keys Morse only in this window."},
    };
    // One tab serves all rows, so each row is also a change made while the tab exists. The last
    // returns to the default binding and must name Space again.
    for (const Case& c : cases) {
        rig.anywhere.store.modify([&](AppSettings& settings) {
            settings.instrument.keying.kind = c.keying;
            settings.binding = c.binding;
        });
        EXPECT_TRUE(says(c.sentence)) << c.name << ": " << footnote.text().toStdString();
    }
}

TEST(AnywhereSettingsTab, TheTraySwitchIsHeldOnWhileTypeAnywhereIsActive) {
    // `wanted` is the stored choice, `checked` and `editable` what the switch shows. In these rows
    // it is checked when the choice or typing anywhere is on, and editable only when typing
    // anywhere is off. Waiting for access counts as on: not wanted, enabled and without access
    // still gives checked and locked.
    struct Case {
        std::string name;
        bool enabled;
        bool trusted;
        bool wanted;
        bool checked;
        bool editable;
    };
    const std::vector<Case> cases{
        {"off, wanted", false, true, true, true, true},
        {"off, not wanted", false, true, false, false, true},
        {"on, not wanted", true, true, false, true, false},
        {"waiting, not wanted", true, false, false, true, false},
    };
    for (const Case& c : cases) {
        // Starts switched off and is enabled through the controller afterwards, so the tab has to
        // react to the change and not just read it when built.
        TabRig rig(false, c.trusted);
        rig.anywhere.store.modify(
            [&c](AppSettings& settings) { settings.anywhere.showInMenuBar = c.wanted; });
        if (c.enabled) {
            rig.anywhere.controller->setEnabled(true);
        }
        EXPECT_EQ(rig.view().traySwitch()->isChecked(), c.checked) << c.name;
        EXPECT_EQ(rig.view().traySwitch()->isEnabled(), c.editable) << c.name;
    }
    // Switched off again, the stored choice shows.
    TabRig rig(false, true);
    rig.anywhere.store.modify(
        [](AppSettings& settings) { settings.anywhere.showInMenuBar = false; });
    // Holding the switch on must not overwrite the stored choice: it was false before, shows true
    // while typing anywhere is on, and is false again after the second click.
    rig.view().enabledSwitch()->click();
    EXPECT_TRUE(rig.view().traySwitch()->isChecked());
    rig.view().enabledSwitch()->click();
    EXPECT_FALSE(rig.view().traySwitch()->isChecked());
    // Works because the switch is editable again; while it was held, it was disabled.
    rig.view().traySwitch()->click();
    EXPECT_TRUE(rig.stored().showInMenuBar);
    rig.view().soundSwitch()->click();
    EXPECT_TRUE(rig.stored().sound);
}

TEST(AnywhereSettingsTab, OpeningTheTabReadsTrustAgain) {
    TabRig rig(true, false);
    EXPECT_EQ(rig.view().accessLabel()->text(), QStringLiteral("Not allowed"));
    rig.anywhere.trusted = true;
    // Changing the rig's flag does not update the label by itself here; showing the tab is what
    // makes it read the access again.
    rig.tab->show();
    EXPECT_EQ(rig.view().accessLabel()->text(), QStringLiteral("Allowed"));
    // Trusted, but the session refuses the key listener.
    rig.anywhere.tap->creatable = false;
    // Switched off and on so that the controller tries to create its listener again, this time
    // with creation refused.
    rig.anywhere.controller->setEnabled(false);
    rig.anywhere.controller->setEnabled(true);
    EXPECT_TRUE(rig.anywhere.controller->tapFailed());
    // "Allowed" needs both the access and a working listener, so the label goes back although the
    // rig's `trusted` is still true.
    EXPECT_EQ(rig.view().accessLabel()->text(), QStringLiteral("Not allowed"));
}

} // namespace
} // namespace kestrune
