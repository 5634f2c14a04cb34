/*
 * Drives the Settings window with Qt events and checks what it displays, what the settings store
 * keeps and what the instrument plays. The fixture puts the window and the key input on one store
 * and one recorder, so a press made during a capture becomes a stored binding, while a press of
 * the bound key at other times sounds the instrument. Further tests cover tabs and the window's
 * fitted size, where the focus goes when pages change, closing by key, and the frame kept in
 * QSettings. The event checks need a shown window, since a widget has no native window to receive
 * events before that.
 */
#include "MorseApp/Settings/SettingsWindowController.h"

#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Instrument/Views/KeyInput.h"
#include "MorseApp/Instrument/KeyboardState.h"
#include "MorseWidgets/DrawnText.h"
#include "MorseWidgets/Theme.h"
#include "MorseWidgets/SegmentedPicker.h"
#include "MorseApp/Settings/SettingsTesting.h"
#include "MorseApp/Settings/SettingsView.h"
#include "MorseApp/Support/InstrumentRig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kestrune {
namespace {

using Role = KeyRecorder::Role;
using Tab = SettingsWindowController::Tab;

// X11 keycodes.
constexpr quint32 x11Space = 65;
// An X11 keycode is the Linux input code plus 8: the A key is 30 + 8 = 38, as Space above is 57 +
// 8 = 65. These differ from the codes kept in a binding, where A is 0 and Space is 49, so the
// tests cover the translation too.
constexpr quint32 x11A = 38;
constexpr quint32 x11RightAlt = 108; // AltGr on layouts that have one

// Answers "up" for whatever key it is asked about, so the real keyboard of the machine running the
// tests cannot influence a result.
struct NoKeysDown final : KeyboardState {
    bool isDown(std::uint16_t) override { return false; }
};

// The Settings window over a real store and recorder, with the key input and an instrument
// behind them as the application wires them, and a stand-in main window.
struct SettingsWindowTest : testing::Test {
    // Sends the user settings to a temporary folder before a test opens a QSettings. The folder is
    // static so that it outlives this function and stays for the whole suite. The two names are
    // what a default-constructed QSettings() uses to find its file, and the autosave test relies
    // on that.
    static void SetUpTestSuite() {
        static QTemporaryDir frames;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, frames.path());
        QCoreApplication::setOrganizationName(QStringLiteral("Kestrune"));
        QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    }

    // Members are destroyed in reverse order, so the key input goes before the recorder, the
    // instrument and the store it was built on. Keep it declared after them.
    test::SettingsRig rig;
    test::InstrumentRig instrument;
    KeyRecorder recorder;
    std::unique_ptr<KeyInput> input;
    QWidget main;

    // Narrows the settings store to its key binding, which is the part the key input works with,
    // then starts the input before a test opens its window.
    void SetUp() override {
        BindingStore bindings;
        // The lambdas outlive this function, so they copy this pointer instead of referring to a
        // local. It stays valid because the rig is destroyed after the input.
        SettingsStore* store = &rig.store;
        bindings.binding = [store] { return store->settings().binding; };
        bindings.setBinding = [store](const KeyBinding& binding) {
            store->modify([&binding](AppSettings& s) { s.binding = binding; });
        };
        // The subscription is made on the whole settings, so the receiver is also called for
        // changes that leave the binding as it was.
        bindings.subscribe = [store](std::function<void(const KeyBinding&)> receiver) {
            return store->subscribe(
                [receiver = std::move(receiver)](const AppSettings& s) { receiver(s.binding); });
        };
        KeyInput::Services services;
        services.bindings = std::move(bindings);
        services.keyboard = std::make_shared<NoKeysDown>();
        input = std::make_unique<KeyInput>(instrument.controller, recorder, std::move(services));
        input->start();
        // Showing the main window gives it the native window that send needs; before that,
        // windowHandle() is null.
        main.resize(300, 200);
        main.show();
    }

    // The window gets the same store and recorder as the key input, which is how a capture begun
    // in the window can be finished by a key event. Without a typeAnywhere page there is just the
    // General tab, and without an autosave name no frame is kept.
    SettingsWindowController::Parts parts(std::optional<QString> autosave = std::nullopt) {
        return {.store = rig.store,
                .recorder = recorder,
                .typeAnywhere = std::nullopt,
                .autosaveName = std::move(autosave),
                .keyNames = test::usKeyNames()};
    }

    // Sends a key press or release to a window as the display server would.
    void send(QWidget& window, QEvent::Type type, quint32 scanCode, Qt::Key key = Qt::Key_unknown,
              const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The scan code carries the physical key, while the native virtual key and native
        // modifiers stay 0. Giving the event to the QWindow rather than the widget takes it
        // through Qt's normal window delivery. sendEvent returns after the event is handled, so a
        // test can check the outcome on its next line.
        QKeyEvent event(type, key, modifiers, scanCode, 0, 0, text);
        QCoreApplication::sendEvent(window.windowHandle(), &event);
    }

    // Counts the presses that reached the sound since the test began. A result of 0 therefore
    // shows that a captured key was not also played.
    int keyDowns() const {
        int count = 0;
        for (const SoundCall& call : instrument.sound->calls()) {
            count += call.kind == SoundCall::Kind::keyDown ? 1 : 0;
        }
        return count;
    }
};

TEST_F(SettingsWindowTest, ALightFixedWindowTitledAfterItsOnlyTab) {
    SettingsWindowController window(parts());
    window.show();
    EXPECT_EQ(window.windowTitle(), "General");
    EXPECT_EQ(window.shownTabs(), std::vector<Tab>{Tab::general});
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window.palette().color(QPalette::Window), Theme::studio());
    EXPECT_EQ(window.tabButton(Tab::general)->text(), "General");
    EXPECT_EQ(window.tabButton(Tab::general)->accessibleName(), "General");
    EXPECT_FALSE(window.tabButton(Tab::general)->icon().isNull());
    EXPECT_EQ(window.tabButton(Tab::typeAnywhere), nullptr);

    // Exactly the General page's size under the bar, and not resizable.
    const QSize fitted(SettingsView::formWidth,
                       SettingsWindowController::barHeight + window.general()->sizeHint().height());
    EXPECT_EQ(window.size(), fitted);
    EXPECT_EQ(window.minimumSize(), window.maximumSize());

    // More rows make the window taller, at once.
    const int straight = window.height();
    // No event loop runs between this change and the checks after it, so the window has to refit
    // while the store is still reporting the change.
    rig.store.modify(
        [](AppSettings& s) { s.instrument.keying = KeyingMode::makePaddles(IambicMode::a); });
    EXPECT_GT(window.height(), straight);
    EXPECT_EQ(window.height(),
              SettingsWindowController::barHeight + window.general()->sizeHint().height());
    EXPECT_EQ(window.width(), SettingsView::formWidth);

    window.select(Tab::typeAnywhere);
    EXPECT_EQ(window.selectedTab(), Tab::general) << "no such tab: nothing happens";
    // Selecting the tab that is already selected must not hide its page.
    window.select(Tab::general);
    EXPECT_TRUE(window.general()->isVisible());
}

TEST_F(SettingsWindowTest, ATabBroughtByTypeAnywhereIsSelectedAndFitted) {
    auto* other = new QWidget;
    // The fixed size makes the expected window exact: 360 wide, and the bar's height plus 200
    // tall.
    other->setFixedSize(360, 200);
    SettingsWindowController::Parts withOther = parts();
    withOther.typeAnywhere = SettingsWindowController::Page{other, QIcon()};
    SettingsWindowController window(std::move(withOther));
    window.show();
    EXPECT_EQ(window.shownTabs(), (std::vector<Tab>{Tab::general, Tab::typeAnywhere}));
    EXPECT_EQ(window.tabButton(Tab::typeAnywhere)->text(), "Type Anywhere");
    for (const Tab tab : window.shownTabs()) {
        // The tab buttons are reached as QAbstractButton, so a cast across to DrawsText is needed
        // to read the labels they paint. The checks then find text that was shortened to fit or
        // placed outside its button.
        const auto* drawing = dynamic_cast<const DrawsText*>(window.tabButton(tab));
        ASSERT_NE(drawing, nullptr);
        for (const DrawnText& label : drawing->texts()) {
            EXPECT_FALSE(label.cut()) << label.text.toStdString() << " in its tab";
            EXPECT_TRUE(QRectF(window.tabButton(tab)->rect()).contains(label.room));
        }
    }

    window.select(Tab::typeAnywhere);
    EXPECT_EQ(window.windowTitle(), "Type Anywhere");
    EXPECT_TRUE(other->isVisible());
    EXPECT_FALSE(window.general()->isVisible());
    EXPECT_EQ(window.size(), QSize(360, SettingsWindowController::barHeight + 200));

    window.tabButton(Tab::general)->click();
    EXPECT_EQ(window.selectedTab(), Tab::general);
    EXPECT_EQ(window.width(), SettingsView::formWidth);

    // Closing hides it; shown again, it is on the tab it last showed.
    window.select(Tab::typeAnywhere);
    // The window object lives on after close(), so it can be shown again and still know its tab.
    window.close();
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_EQ(window.selectedTab(), Tab::typeAnywhere);
    EXPECT_TRUE(other->isVisible());
}

// A tab chosen while the focus is in the page that goes never hands the focus on along the Tab
// chain to the tab it replaces: a click keeps it on the clicked tab, and a choice of the
// application's puts it on the new page's first control, as opening does. Space on a tab or an
// arrow along the bar leaves it on the bar.
TEST_F(SettingsWindowTest, AFocusInThePageThatGoesNeverLandsOnTheTabItReplaces) {
    auto* other = new QWidget;
    other->setFixedSize(360, 200);
    auto* field = new QPushButton(QStringLiteral("Try"), other);
    SettingsWindowController::Parts withOther = parts();
    withOther.typeAnywhere = SettingsWindowController::Page{other, QIcon()};
    SettingsWindowController window(std::move(withOther));
    window.show();
    // Focus belongs to the active window, so without activation the focus checks below would mean
    // nothing. The assertion stops the test if the platform refuses it.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(window.isActiveWindow());
    QAbstractButton* general = window.tabButton(Tab::general);
    QAbstractButton* anywhere = window.tabButton(Tab::typeAnywhere);
    ASSERT_TRUE(window.general()->isAncestorOf(QApplication::focusWidget()))
        << "it opens on the page's first control";

    QTest::mouseClick(anywhere, Qt::LeftButton);
    ASSERT_EQ(window.selectedTab(), Tab::typeAnywhere);
    EXPECT_EQ(QApplication::focusWidget(), anywhere);

    // The focus is now inside the page about to go, and the application, not a click, makes the
    // choice. The focus has to end up within General rather than on a tab.
    field->setFocus(Qt::TabFocusReason);
    window.select(Tab::general);
    EXPECT_TRUE(window.general()->isAncestorOf(QApplication::focusWidget()));

    // General is the selected tab here, so the field asks for the focus while its own page is
    // hidden. Selecting that page must leave a focus that is already within it.
    field->setFocus(Qt::TabFocusReason);
    window.select(Tab::typeAnywhere);
    ASSERT_TRUE(field->hasFocus()) << "the shown page's focus stays";
    // The same arrangement the other way round puts the focus on a recorder button inside General,
    // so the click that follows again takes away the page holding the focus.
    window.general()->recorderButton(Role::straight)->setFocus(Qt::TabFocusReason);
    window.select(Tab::general);
    QTest::mouseClick(anywhere, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), anywhere);
    // General comes first in the bar, so Left from the second tab selects it.
    QTest::keyClick(anywhere, Qt::Key_Left);
    EXPECT_EQ(window.selectedTab(), Tab::general);
    EXPECT_EQ(QApplication::focusWidget(), general) << "the arrow takes the focus along";
    QTest::keyClick(general, Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), general);
}

// A secondary window closes with Escape and Ctrl+W; Escape during a capture ends only the
// capture.
TEST_F(SettingsWindowTest, EscapeAndCtrlWCloseTheWindow) {
    SettingsWindowController window(parts());
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_W, Qt::ControlModifier}}) {
        // Showing the same window again on each pass also proves that the previous shortcut closed
        // it without making it unusable.
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(window.isVisible());
        QTest::keyClick(&window, key, modifiers);
        EXPECT_FALSE(window.isVisible()) << QKeySequence(key | modifiers).toString().toStdString();
    }

    window.show();
    QApplication::setActiveWindow(&window);
    window.general()->recorderButton(Role::straight)->click();
    ASSERT_EQ(recorder.recording(), Role::straight);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(recorder.recording(), std::nullopt);
    EXPECT_TRUE(window.isVisible()) << "the capture ends, the window stays";
    // 49 is Space, the binding the store starts with, so an unchanged value means that Escape was
    // taken as cancel and not as the new key.
    EXPECT_EQ(rig.store.settings().binding.straightKey, 49) << "Escape is not recorded";
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(SettingsWindowTest, ACapturedKeyIsStoredAndShown) {
    SettingsWindowController window(parts());
    window.show();
    RecorderButton* straight = window.general()->recorderButton(Role::straight);
    straight->click();
    ASSERT_EQ(recorder.recording(), Role::straight);
    // The press arrives while the straight key's button is capturing, so it is written to the
    // store and not played. Its code is 0, a real key, so 0 must not be treated as "no key".
    send(window, QEvent::KeyPress, x11A, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(rig.store.settings().binding.straightKey, 0) << "the A key's code";
    EXPECT_EQ(recorder.recording(), std::nullopt);
    EXPECT_EQ(straight->text(), "A");
    EXPECT_EQ(keyDowns(), 0);
}

TEST_F(SettingsWindowTest, ClosingWhilePressAKeyShowsEndsTheCaptureSoTheNextPressKeys) {
    SettingsWindowController window(parts());
    window.show();
    window.general()->recorderButton(Role::straight)->click();
    ASSERT_EQ(window.general()->recorderButton(Role::straight)->text(), "Press a key");
    // Closing is the sole thing that ends this capture. If it stayed active behind the hidden
    // window, the next press would be recorded as a binding instead of keying the instrument.
    window.close();
    EXPECT_EQ(recorder.recording(), std::nullopt);
    EXPECT_EQ(window.general()->recorderButton(Role::straight)->text(), "Space");

    instrument.scheduler.advanceTo(1);
    // This press goes to the main window, the one in use after Settings has closed.
    send(main, QEvent::KeyPress, x11Space, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(keyDowns(), 1) << "Space keys the instrument";
    EXPECT_EQ(rig.store.settings().binding.straightKey, 49) << "and is not recorded";
    send(main, QEvent::KeyRelease, x11Space, Qt::Key_Space);
}

TEST_F(SettingsWindowTest, RightAltThatIsAltGrIsCapturedAndNamedRightAlt) {
    // Paddle keying is set before the window is built, because the test works with the dit and dah
    // buttons.
    rig.store.modify(
        [](AppSettings& s) { s.instrument.keying = KeyingMode::makePaddles(IambicMode::a); });
    SettingsWindowController window(parts());
    window.show();
    window.general()->recorderButton(Role::dit)->click();
    // On a layout with AltGr the key reports itself as AltGr, with the group switch held.
    send(window, QEvent::KeyPress, x11RightAlt, Qt::Key_AltGr, {}, Qt::GroupSwitchModifier);
    EXPECT_EQ(rig.store.settings().binding.ditKey, 61);
    // Before the capture dit is 58 and dah is 61. Giving 61 to dit would put both paddles on one
    // key, so dah receives dit's former 58.
    EXPECT_EQ(rig.store.settings().binding.dahKey, 58) << "the paddles swap keys";
    EXPECT_EQ(window.general()->recorderButton(Role::dit)->text(), "Right Alt");
    EXPECT_EQ(window.general()->recorderButton(Role::dah)->text(), "Left Alt");
    // The release comes after the capture has ended, and the input must not be left believing the
    // key is down.
    send(window, QEvent::KeyRelease, x11RightAlt, Qt::Key_AltGr);
    EXPECT_TRUE(input->held().empty()) << "the capture holds no key down";
    EXPECT_EQ(keyDowns(), 0);

    // The name is the key's, whatever the layout makes of it; other keys follow the layout.
    const KeyLayout german = XkbKeyLayout::named("de");
    ASSERT_TRUE(german);
    EXPECT_EQ(KeyNames::name(61, german), "Right Alt");
    // This button stands apart from the window and has its own naming function. The lambda refers
    // to the layout, which is declared earlier and so outlives the button.
    RecorderButton named(recorder, Role::straight, 6,
                         [&german](std::uint16_t code) { return KeyNames::name(code, german); });
    EXPECT_EQ(named.text(), "Y") << "the key in the Z position types y on a German layout";
}

TEST_F(SettingsWindowTest, TheFrameIsKeptUnderTheAutosaveNameOnlyWhenGiven) {
    const QString name = QStringLiteral("KestruneSettingsWindow");
    // The settings folder is shared by the suite, so the entry is removed first to make the "not
    // contains" checks meaningful.
    QSettings().remove(name);
    {
        SettingsWindowController unnamed(parts());
        unnamed.show();
        unnamed.move(140, 150);
        unnamed.close();
    }
    EXPECT_FALSE(QSettings().contains(name));
    { SettingsWindowController never(parts(name)); }
    EXPECT_FALSE(QSettings().contains(name)) << "a window never shown keeps nothing";
    QPoint left;
    {
        SettingsWindowController named(parts(name));
        named.show();
        named.move(123, 234);
        // The position is read back rather than assumed to be (123, 234), since a window manager
        // may add a border or adjust the move.
        left = named.frameGeometry().topLeft();
        named.close();
    }
    EXPECT_TRUE(QSettings().contains(name));
    {
        SettingsWindowController again(parts(name));
        again.show();
        EXPECT_EQ(again.frameGeometry().topLeft(), left);
        // A second, different position shows that the frame is saved anew and not just left from
        // the earlier window. This block ends without close(), so the destructor has to do the
        // saving.
        again.move(50, 60);
        left = again.frameGeometry().topLeft();
        // At quit the window goes while shown: its frame is kept then too.
    }
    SettingsWindowController last(parts(name));
    last.show();
    EXPECT_EQ(last.frameGeometry().topLeft(), left);
}

} // namespace
} // namespace kestrune
