/*
 * Checks the window that asks for access and lets the user try keying. The access state comes from
 * the controller's monitor: a poll reads the rig's trust flag and the window follows, opening or
 * closing its try field. Button presses end in the opener's callbacks, which the rig counts and
 * records instead of opening real settings. Later tests key letters through the real controller
 * into the field, and edit a line edit through the adapter that the try sink writes to.
 */
#include "MorseApp/TypeAnywhere/Views/AnywherePermissionWindow.h"

#include "AnywhereViewsRig.h"
#include "MorseApp/TypeAnywhere/Views/TryField.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace kestrune {
namespace {

using Access = AnywherePermissionWindow::Access;

// A window on a rig that starts enabled but without trust. The window is declared after the rig
// whose monitor it uses, so it is destroyed first.
struct WindowRig {
    test::AnywhereViewsRig anywhere{true, false};
    std::vector<QString> opened;
    int asked = 0;
    std::unique_ptr<AnywherePermissionWindow> window;

    // A given reason stands for a session that cannot run Type Anywhere; without one the window
    // follows the monitor.
    explicit WindowRig(std::optional<QString> unavailable = std::nullopt) {
        SettingsOpener opener;
        opener.requestTrust = [this] { ++asked; };
        opener.open = [this](const QString& address) {
            opened.push_back(address);
            return true;
        };
        opener.settingsAddress = QStringLiteral("settings://accessibility");
        opener.inputMonitoringAddress = QStringLiteral("settings://input");
        window = std::make_unique<AnywherePermissionWindow>(anywhere.controller->monitor(), opener,
                                                            std::move(unavailable));
        // The key name is set after construction, so update() has to run before the lines of text
        // can show it.
        window->keyName = QStringLiteral("Right Alt");
        window->update();
    }
    double fieldOpacity() const {
        // The cast is unchecked: it relies on the field carrying an opacity effect, which is how
        // the closed field is dimmed.
        return static_cast<QGraphicsOpacityEffect*>(window->field().graphicsEffect())->opacity();
    }
};

TEST(AnywherePermissionWindow, WaitingForAccessClosesTheTryField) {
    WindowRig rig;
    AnywherePermissionWindow& window = *rig.window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Type Anywhere"));
    EXPECT_EQ(window.model().access, Access::waiting);
    EXPECT_EQ(window.statusLabel()->text(), QStringLiteral("Waiting for access"));
    EXPECT_FALSE(window.trySection()->isEnabled());
    EXPECT_TRUE(window.field().isReadOnly());
    EXPECT_DOUBLE_EQ(rig.fieldOpacity(), 0.5);
    EXPECT_EQ(window.tryLine()->text(), QStringLiteral("Try it here: hold Right Alt and key HI."));
    EXPECT_TRUE(window.thenLine()->isHidden());
    // This window is not shown, so isVisible() would be false for its children whatever their
    // state; isVisibleTo() asks whether the button would show along with the window.
    EXPECT_FALSE(window.inputMonitoringButton()->isVisibleTo(&window));

    // The first press asks the session for access; every press opens the settings.
    EXPECT_TRUE(window.settingsButton()->isVisibleTo(&window));
    EXPECT_EQ(window.settingsButton()->text(), QStringLiteral("Open Accessibility Settings"));
    window.settingsButton()->click();
    window.settingsButton()->click();
    EXPECT_EQ(rig.asked, 1);
    EXPECT_EQ(rig.opened,
              (std::vector<QString>{"settings://accessibility", "settings://accessibility"}));
}

TEST(AnywherePermissionWindow, AccessGrantedWhileOpenOpensTheTryField) {
    WindowRig rig;
    rig.window->present();
    // Kept from the first present() to compare with the position after the second.
    const QPoint where = rig.window->pos();
    rig.anywhere.trusted = true;
    // Polling by hand delivers the new trust at once, without moving virtual time; the window is
    // told through the monitor, with no update() call here.
    rig.anywhere.controller->monitor().poll();
    AnywherePermissionWindow& window = *rig.window;
    EXPECT_EQ(window.model().access, Access::granted);
    EXPECT_EQ(window.statusLabel()->text(), QStringLiteral("Access granted"));
    EXPECT_TRUE(window.trySection()->isEnabled());
    EXPECT_FALSE(window.field().isReadOnly());
    EXPECT_DOUBLE_EQ(rig.fieldOpacity(), 1.0);
    EXPECT_FALSE(window.thenLine()->isHidden());
    EXPECT_EQ(window.thenLine()->text(),
              QStringLiteral("Then hold Right Alt in any app to type there."));
    EXPECT_FALSE(window.settingsButton()->isVisibleTo(&window)) << "nothing left to allow";

    // The session refuses the key listener although access was granted.
    window.setTapFailed(true);
    EXPECT_EQ(window.model().access, Access::tapFailed);
    EXPECT_TRUE(window.inputMonitoringButton()->isVisibleTo(&window));
    window.inputMonitoringButton()->click();
    EXPECT_EQ(rig.opened, (std::vector<QString>{"settings://input"}));
    // The input monitoring button opens its own address and does not ask for trust.
    EXPECT_EQ(rig.asked, 0);
    window.setTapFailed(false);
    EXPECT_FALSE(window.inputMonitoringButton()->isVisibleTo(&window));

    // Showing it again does not move it.
    window.present();
    EXPECT_EQ(window.pos(), where);
}

TEST(AnywherePermissionWindow, ASessionWithoutTypeAnywhereSaysWhy) {
    WindowRig rig(QStringLiteral("Type Anywhere needs an X11 session; this is Wayland."));
    // With trust given, the reason alone can keep the try section closed and the status line from
    // saying that access was granted.
    rig.anywhere.trusted = true;
    rig.anywhere.controller->monitor().poll();
    EXPECT_EQ(rig.window->statusLabel()->text(),
              QStringLiteral("Type Anywhere needs an X11 session; this is Wayland."));
    EXPECT_FALSE(rig.window->settingsButton()->isVisibleTo(rig.window.get()));
    EXPECT_FALSE(rig.window->trySection()->isEnabled());
}

TEST(AnywherePermissionWindow, ReturnPressesDone) {
    WindowRig rig;
    int closes = 0;
    rig.window->onClose = [&] { ++closes; };
    rig.window->present();
    QApplication::processEvents();
    EXPECT_TRUE(rig.window->doneButton()->isDefault());
    // The key goes to the window, not to the button, so it closes through the default button, and
    // the close is reported once.
    QTest::keyClick(rig.window.get(), Qt::Key_Return);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(rig.window->isVisible());
}

// The try path: the window's sink takes the typing while it is the active window of our own
// application; closing it mid-letter breaks the run and types nothing anywhere.
TEST(AnywherePermissionWindow, KeyingGoesIntoTheTryFieldAndClosingMidLetterTypesNothing) {
    // Trusted from the start, unlike WindowRig, because the controller must already be on before
    // trying can begin.
    test::AnywhereViewsRig anywhere{true, true};
    SettingsOpener opener;
    AnywherePermissionWindow window(anywhere.controller->monitor(), opener, std::nullopt);
    // Closing has to end the trying in the controller; this is what breaks the run in the middle
    // of a letter below.
    window.onClose = [&] { anywhere.controller->endTrying(); };
    window.present();
    ASSERT_EQ(anywhere.controller->state(), AnywhereState::on);
    anywhere.controller->applicationActivated(test::AnywhereViewsRig::ownPID);
    // From here on typing goes to the window's poster instead of the rig's recording sink, which
    // must stay empty.
    anywhere.controller->beginTrying(window.poster(), true);

    // Four short presses are an H and two are an I. Each call answers a time one letter gap after
    // its last press, so the next letter can start right there.
    double t = anywhere.letter(101, {1, 1, 1, 1});
    t = anywhere.letter(t, {1, 1});
    // The run starts with a capital.
    EXPECT_EQ(window.field().text(), QStringLiteral("Hi"));
    EXPECT_TRUE(anywhere.sink->typed.isEmpty()) << "nothing went to another application";

    // Half an S, then the window closes.
    t = anywhere.key(t, {1, 1});
    window.close();
    anywhere.settleTo(t + 20 * test::AnywhereViewsRig::unit);
    EXPECT_EQ(window.field().text(), QStringLiteral("Hi"));
    EXPECT_TRUE(anywhere.sink->typed.isEmpty());
}

TEST(LineEditText, EditsTheFieldAsTheTrySinkAsksAndRefusesOnceItIsGone) {
    // Three UTF-16 units: a, e and a combining accent, with the cursor behind them at 3. The field
    // has no parent, so the test itself deletes it below.
    auto* field = new QLineEdit(QStringLiteral("ae\u0301"));
    auto text = std::make_shared<LineEditText>(field);
    EXPECT_EQ(text->selection(), (EditableText::Range{3, 0}));
    // The accent belongs to the e before it.
    EXPECT_EQ(text->composedCharacter(2), (EditableText::Range{1, 2}));
    EXPECT_EQ(text->composedCharacter(1), (EditableText::Range{1, 2}));
    // A replacement is asked for first and made second; one unit for two leaves the cursor at 2.
    ASSERT_TRUE(text->shouldChange({1, 2}, QStringLiteral("x")));
    text->replace({1, 2}, QStringLiteral("x"));
    EXPECT_EQ(field->text(), QStringLiteral("ax"));
    EXPECT_EQ(text->selection(), (EditableText::Range{2, 0}));
    EXPECT_FALSE(text->shouldChange({1, 5}, QString())) << "a range past the end";
    // The adapter outlives its field and must notice that it is gone: even an empty range at 0 is
    // refused.
    delete field;
    EXPECT_FALSE(text->shouldChange({0, 0}, QStringLiteral("y")));
}

} // namespace
} // namespace kestrune
