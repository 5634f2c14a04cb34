/*
 * Checks when the status item is on show, which lines its menu holds, and what choosing them does.
 * A StatusRig joins a StatusMenu to a controller with test surroundings and to a FakeTray, which
 * keeps the last menu it was given and whether the item is visible. The tests change the
 * controller's settings or surroundings and then read the outcome from the tray, the menu's titles
 * and its count of rebuilds. What the controller is to find, such as a running other edition, has
 * to be set before it is switched on.
 */
#include "MorseApp/TypeAnywhere/Views/StatusMenu.h"

#include "AnywhereViewsRig.h"
#include "MorseApp/TypeAnywhere/Views/SystemTray.h"
#include "MorseCore/AppIdentity.h"

#include <QMenu>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune {
namespace {

// A tray that notes what the menu asked of it.
class FakeTray final : public StatusBarHosting {
public:
    // The address of the item member serves as the handle, so hide() can check that the menu gives
    // back the very object it received here.
    QObject* addItem(QMenu* menu, const QIcon&) override {
        ++adds;
        shownMenu = menu;
        visible = true;
        return &item;
    }
    void hide(QObject* hidden) override {
        EXPECT_EQ(hidden, &item);
        visible = false;
    }
    bool available() const override { return true; }

    QObject item;
    QMenu* shownMenu = nullptr;
    bool visible = false;
    int adds = 0;
};

// Separators come out as "-", so one comparison of vectors covers the wording, the order and the
// grouping of the whole menu.
std::vector<QString> titles(const QMenu& menu) {
    std::vector<QString> found;
    for (const QAction* action : menu.actions()) {
        found.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return found;
}

// Gives the first action with exactly this title, or null when there is none. The tests ask again
// before each use instead of keeping the pointer, because a rebuild may replace the actions.
QAction* entry(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

struct StatusRig {
    // The order of the members matters: the menu is built from the tray and the controller, so
    // both stand before it and outlive it. Its two callbacks capture this rig and count into opens
    // and settings.
    test::AnywhereViewsRig anywhere;
    std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>();
    int opens = 0;
    int settings = 0;
    StatusMenu menu;

    StatusRig(bool enabled, bool trusted)
        : anywhere(enabled, trusted)
        , menu(
              tray, *anywhere.controller, [this] { ++opens; }, [this] { ++settings; }) {}
};

TEST(StatusMenu, TheItemShowsWhileWantedOrWhileTypeAnywhereIsActive) {
    struct Case {
        std::string name;
        bool enabled;
        bool trusted;
        bool otherEdition;
        bool shown;
        AnywhereState state;
        bool visible;
    };
    const std::vector<Case> cases{
        {"off, wanted", false, true, false, true, AnywhereState::off, true},
        {"off, not wanted", false, true, false, false, AnywhereState::off, false},
        {"waiting, not wanted", true, false, false, false, AnywhereState::needsAccess, true},
        {"on, not wanted", true, true, false, false, AnywhereState::on, true},
        {"other edition, wanted", true, true, true, true, AnywhereState::otherEdition, true},
        {"other edition, not wanted", true, true, true, false, AnywhereState::otherEdition, false},
    };
    for (const Case& c : cases) {
        // The controller starts switched off in each case, so that the running applications and
        // the wish to show the item are in place before it is switched on.
        StatusRig rig(false, c.trusted);
        if (c.otherEdition) {
            rig.anywhere.running = {Identity::text(Identity::otherEditionBundleID)};
        }
        rig.menu.shown = c.shown;
        rig.menu.updateVisibility();
        // Nothing calls updateVisibility() after this, so the change of state alone has to move
        // the item. In "waiting, not wanted" the call above hides it while the state is off, and
        // the step to needsAccess must bring it back.
        if (c.enabled) {
            rig.anywhere.controller->setEnabled(true);
        }
        ASSERT_EQ(rig.anywhere.controller->state(), c.state) << c.name;
        EXPECT_EQ(rig.tray->visible, c.visible) << c.name;
        EXPECT_EQ(rig.menu.itemShown(), c.visible) << c.name;
    }
}

TEST(StatusMenu, NotWantedItComesAndGoesWithTypeAnywhere) {
    StatusRig rig(false, true);
    EXPECT_EQ(rig.tray->adds, 1) << "made at construction, shown as wanted by default";
    rig.menu.shown = false;
    rig.menu.updateVisibility();
    EXPECT_FALSE(rig.tray->visible);
    // The wish stays false from here on, so the item follows the controller's state alone.
    rig.anywhere.controller->setEnabled(true);
    EXPECT_EQ(rig.anywhere.controller->state(), AnywhereState::on);
    EXPECT_TRUE(rig.tray->visible);
    rig.anywhere.controller->setEnabled(false);
    EXPECT_FALSE(rig.tray->visible);
}

TEST(StatusMenu, TheMenuSaysWhereTypeAnywhereStands) {
    StatusRig rig(false, false);
    const std::vector<QString> tail{"-", "Open Kestrune", "Settings\u2026", "-", "Quit Kestrune"};
    // Takes the head by value and appends the five fixed entries: six in all when off, seven when
    // a status line stands under the switch.
    auto expected = [&](std::vector<QString> head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    EXPECT_EQ(titles(rig.menu.menu()), expected({"Type Anywhere"}));
    EXPECT_FALSE(entry(rig.menu.menu(), "Type Anywhere")->isChecked());

    rig.anywhere.controller->setEnabled(true);
    EXPECT_EQ(rig.menu.state(), AnywhereState::needsAccess);
    EXPECT_EQ(titles(rig.menu.menu()), expected({"Type Anywhere", "Needs Accessibility Access"}));
    int asked = 0;
    QObject::connect(rig.anywhere.controller.get(), &AnywhereController::needsAccess,
                     [&] { ++asked; });
    entry(rig.menu.menu(), "Needs Accessibility Access")->trigger();
    EXPECT_EQ(asked, 1);
    // Choosing the switch while waiting switches Type Anywhere off.
    entry(rig.menu.menu(), "Type Anywhere")->trigger();
    EXPECT_FALSE(rig.anywhere.store.settings().anywhere.enabled);
    EXPECT_EQ(rig.menu.state(), AnywhereState::off);

    entry(rig.menu.menu(), "Open Kestrune")->trigger();
    entry(rig.menu.menu(), "Settings\u2026")->trigger();
    EXPECT_EQ(rig.opens, 1);
    EXPECT_EQ(rig.settings, 1);
    int quits = 0;
    // Puts a counter in place of the quit action, so that choosing the entry can be observed from
    // within the running test.
    rig.menu.onQuit = [&] { ++quits; };
    entry(rig.menu.menu(), "Quit Kestrune")->trigger();
    EXPECT_EQ(quits, 1);
}

TEST(StatusMenu, PausedAndOtherEditionLinesCannotBeChosen) {
    StatusRig rig(true, true);
    ASSERT_EQ(rig.menu.state(), AnywhereState::on);
    EXPECT_TRUE(entry(rig.menu.menu(), "Type Anywhere")->isChecked());
    const int before = rig.menu.rebuilds();
    // A repeated state does nothing; opening the menu reads the state afresh.
    rig.anywhere.controller->refreshTrust();
    EXPECT_EQ(rig.menu.rebuilds(), before);
    emit rig.menu.menu().aboutToShow();
    EXPECT_EQ(rig.menu.rebuilds(), before + 1);

    // Secure input is on before the modifier goes down, so this press and release, a tenth of a
    // second apart, meet a password field.
    rig.anywhere.secure = true;
    rig.anywhere.modifier(true, 101);
    rig.anywhere.modifier(false, 101.1);
    ASSERT_EQ(rig.menu.state(), AnywhereState::paused);
    QAction* paused = entry(rig.menu.menu(), "Paused While a Password Field Is Active");
    ASSERT_NE(paused, nullptr);
    EXPECT_FALSE(paused->isEnabled());
    EXPECT_TRUE(entry(rig.menu.menu(), "Type Anywhere")->isChecked());

    // A second rig, switched off at first, because the other edition must be in the running list
    // when the controller is switched on. Here the switch stays unticked, whereas a pause leaves
    // it ticked.
    StatusRig other(false, true);
    other.anywhere.running = {Identity::text(Identity::otherEditionBundleID)};
    other.anywhere.controller->setEnabled(true);
    ASSERT_EQ(other.menu.state(), AnywhereState::otherEdition);
    const QString line =
        QStringLiteral("Another copy of Kestrune is running. Quit it to use Type Anywhere here.");
    ASSERT_NE(entry(other.menu.menu(), line), nullptr);
    EXPECT_FALSE(entry(other.menu.menu(), line)->isEnabled());
    EXPECT_FALSE(entry(other.menu.menu(), "Type Anywhere")->isChecked());
}

} // namespace
} // namespace kestrune
