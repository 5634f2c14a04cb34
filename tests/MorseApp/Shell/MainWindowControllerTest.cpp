/*
 * Runs MainWindowController over a real instrument, navigator and stores, with fake time, a
 * recording machine and a temporary folder, and checks how the window follows places, keeps the
 * focus, saves its frame, reports failed saving and sets up its X window. Most tests build a
 * window from collaborators(), move the shared navigator or click the toolbar, then read back the
 * bar, the panel and the focus. Windows built in one test share the fixture's navigator and
 * stores, so a move made for one reaches the others too. Two tests speak to the X server directly
 * and need the xcb platform.
 */
#include "MorseApp/Shell/MainWindowController.h"

#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseApp/Shell/ControllerHomeInstrument.h"
#include "MorseApp/Shell/ControllerLearnInstrument.h"
#include "MorseApp/Shell/ControllerLibraryInstrument.h"
#include "MorseApp/Support/ControllerTesting.h"
#include "MorseApp/Support/OnXcb.h"
#include "MorseApp/Home/FreePlayPanel.h"
#include "MorseApp/Home/HomeModule.h"
#include "MorseApp/Home/HomeView.h"
#include "MorseApp/Learn/LearnModule.h"
#include "MorseApp/Learn/LearnPanel.h"
#include "MorseApp/Learn/LearnRunPanel.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseWidgets/ControlFocus.h"
#include "MorseApp/Kit/PlaceLayout.h"
#include "MorseApp/Stores/ProgressStore.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Shell/MainToolbar.h"
#include "MorseApp/Shell/MainView.h"
#include "MorseApp/Library/LibraryModule.h"
#include "MorseApp/Library/LibraryPanel.h"
#include "MorseApp/Shell/PlaceModules.h"
#include "MorseApp/Support/StoreTestSupport.h"
#include "MorseMachine/MachineBridge.h"
#include "Support/FakeTime.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrune {
namespace {

using Button = MainToolbar::Button;

// A new QImage holds uninitialised pixels, so it is filled to give the stage one even, opaque
// picture.
QImage stillPicture() {
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkGray);
    return image;
}

// The window over a real instrument, settings and progress on a temporary folder, and a still
// picture on the stage (the live page needs a display).
struct Window : testing::Test {
    // First of the members, so it is destroyed last: the stores that write into it are gone before
    // the folder is removed.
    QTemporaryDir folder;
    // From here on each member is built from the ones above it (scheduler from time, controller
    // from machine and scheduler, navigation from controller, navigator from navigation), so the
    // order of declaration has to stay.
    test::FakeClock time;
    test::FakeScheduler scheduler{time};
    // Shared with the controller, so a test can read the commands that the controller sent.
    std::shared_ptr<RecordingMachine> machine = std::make_shared<RecordingMachine>();
    InstrumentController controller{
        InstrumentModel(InstrumentSettings(MorseTiming(18, 8), KeyingMode::makeStraight())),
        std::make_shared<RecordingSound>(), machine, time.clock(), scheduler.scheduler()};
    ControllerNavigation navigation{controller};
    AppNavigator navigator{navigation, Place::makeHome()};
    SettingsStore store{folder.path(), scheduler.scheduler(), AtomicFile::write};
    // Read by the writer below at each write, so a test can flip it at any point. Declared before
    // progress, so it is set before the store can write and outlives it.
    bool failSaving = false;
    ProgressStore progress{
        folder.path(), scheduler.scheduler(),
        [this](const QByteArray& bytes, const QString& path) -> std::expected<void, FileError> {
            if (failSaving) {
                // ENOSPC is the system's error for a full disk; the store sees it as a failed
                // write although the folder is fine.
                return std::unexpected(FileError{FileErrorKind::system, ENOSPC});
            }
            return AtomicFile::write(bytes, path);
        },
        AtomicFile::write, [] { return QDateTime::currentDateTimeUtc(); }};
    MachineBridge bridge{scheduler.scheduler()};
    // Home, Learn, the Library and the stand-ins (Write among them): the window's handling of
    // panels, not the places' own panels.
    PlaceModules places{[this] {
        // Filled by push_back since the modules are held by unique_ptr, which cannot be copied out
        // of a braced list.
        PlaceModules::List list;
        list.push_back(
            std::make_unique<HomeModule>(std::make_unique<ControllerHomeInstrument>(controller)));
        list.push_back(
            std::make_unique<LearnModule>(std::make_shared<ControllerLearnInstrument>(controller)));
        list.push_back(std::make_unique<LibraryModule>(
            std::make_unique<ControllerLibraryInstrument>(controller)));
        return list;
    }()};

    Window() {
        // Done in the constructor's body, when all the members exist, so each test finds the
        // places built before it makes its first window.
        places.build(PlaceParts{.controller = controller,
                                .store = store,
                                .navigator = navigator,
                                .progress = &progress,
                                .recorder = nullptr});
    }

    static void SetUpTestSuite() {
        // Frames are kept in a folder of the test's own.
        static QTemporaryDir settings;
        // Applies to QSettings objects made afterwards, so it runs before the first test. The
        // folder is static because the path must stay valid through the whole suite.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    }

    // Returns a new set at each call, referring to the same fixture objects, so a test can change
    // one field for one window. With the empty callbacks the window navigates by itself and has no
    // settings to open; without an autosave name it starts at its default size.
    MainWindowController::Collaborators collaborators() {
        return {.controller = controller,
                .bridge = bridge,
                .places = places,
                .navigator = &navigator,
                .progress = &progress,
                .still = stillPicture(),
                .autosaveName = std::nullopt,
                .menuBar = nullptr,
                .onPillar = {},
                .onLibrary = {},
                .onSettings = {}};
    }
};

TEST_F(Window, TheToolbarFollowsThePlace) {
    MainWindowController window(collaborators());
    window.show();
    MainToolbar& bar = *window.toolbar();
    struct Case {
        Place place;
        bool navigation;
        std::optional<Pillar> pillar;
    };
    // The order matters, as one window goes through them all: Onboarding follows Write and then
    // comes before Home, so both the navigation and the chosen pillar have to be taken away as
    // well as set. Home and the Library have navigation but no pillar.
    const std::vector<Case> cases{
        {Place::makeOnboarding(), false, std::nullopt},
        {Place::makeWrite(), true, Pillar::write},
        {Place::makeOnboarding(), false, std::nullopt},
        {Place::makeHome(), true, std::nullopt},
        {Place::makeLesson(3), true, Pillar::learn},
        {Place::makeLibrary(), true, std::nullopt},
        {Place::makeDrill(), true, Pillar::learn},
        {Place::makeTranscribe(), true, Pillar::transcribe},
        {Place::makeLearn(LearnTab::reference), true, Pillar::learn},
    };
    for (const Case& c : cases) {
        navigator.go(c.place);
        SCOPED_TRACE(c.place.description());
        EXPECT_EQ(window.showsNavigation(), c.navigation);
        EXPECT_EQ(bar.items().size(), c.navigation ? 7 : 3);
        EXPECT_EQ(bar.title()->isVisible(), !c.navigation);
        EXPECT_EQ(bar.button(Button::resetView)->isVisible(), true);
        EXPECT_EQ(window.pillar(), c.pillar);
        EXPECT_EQ(bar.selected(), c.pillar);
    }
    EXPECT_EQ(window.windowTitle(), "Kestrune");
}

TEST_F(Window, ToolbarClicksNavigateAndARefusedMoveKeepsThePlacesPillar) {
    MainWindowController window(collaborators());
    window.show();
    MainToolbar& bar = *window.toolbar();
    // Leaves the progress tab as the last one seen, then moves away, so the click on Learn further
    // down has something to remember.
    navigator.go(Place::makeLearn(LearnTab::progress));
    navigator.go(Place::makeHome());

    QTest::mouseClick(bar.segment(Pillar::transcribe), Qt::LeftButton);
    EXPECT_EQ(navigator.place(), Place::makeTranscribe());
    QTest::mouseClick(bar.segment(Pillar::learn), Qt::LeftButton);
    EXPECT_EQ(navigator.place(), Place::makeLearn(LearnTab::progress)) << "the last Learn tab";
    QTest::mouseClick(bar.button(Button::library), Qt::LeftButton);
    EXPECT_EQ(navigator.place(), Place::makeLibrary());
    EXPECT_EQ(bar.selected(), std::nullopt);
    // Goes to Write first, so that Home has a chosen pillar to clear.
    QTest::mouseClick(bar.segment(Pillar::write), Qt::LeftButton);
    QTest::mouseClick(bar.button(Button::home), Qt::LeftButton);
    EXPECT_EQ(navigator.place(), Place::makeHome());
    EXPECT_EQ(window.pillar(), std::nullopt);

    // Drops the commands that the moves above may have sent; the comparison below wants the reset
    // and nothing else.
    machine->clear();
    QTest::mouseClick(bar.button(Button::resetView), Qt::LeftButton);
    EXPECT_EQ(machine->commands(), std::vector<MachineCommand>{MachineCommand::makeViewReset()});
    EXPECT_FALSE(bar.button(Button::settings)->isEnabled()) << "no settings window to open";

    // A pillar whose navigation does not happen leaves the place's own pillar shown.
    auto refusing = collaborators();
    // A pillar click adds 1 and a settings click adds 10, so the final 11 means exactly one of
    // each and shows which callback ran.
    int asked = 0;
    refusing.onPillar = [&asked](std::optional<Pillar>) { ++asked; };
    refusing.onSettings = [&asked] { asked += 10; };
    MainWindowController stubborn(std::move(refusing));
    stubborn.show();
    // The second window listens to the same navigator, so it shows Write before the refused click.
    navigator.go(Place::makeWrite());
    QTest::mouseClick(stubborn.toolbar()->segment(Pillar::transcribe), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(stubborn.pillar(), Pillar::write);
    // A click checks the segment by itself, as the toolbar does without a window, so the window
    // has to put the selection back to Write when the place has not moved.
    EXPECT_EQ(stubborn.toolbar()->selected(), Pillar::write);
    QTest::mouseClick(stubborn.toolbar()->button(Button::settings), Qt::LeftButton);
    EXPECT_EQ(asked, 11);
}

// Activated, the window focuses no control, so Space keys; Tab then starts at the toolbar's
// Home.
TEST_F(Window, TheKeyboardStartsOnNoControlThenTabLeadsThroughTheToolbarFirst) {
    MainWindowController window(collaborators());
    window.show();
    // QApplication::focusWidget is null while no window of the application is active, and the key
    // below is sent to what it returns.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(window.isActiveWindow());
    EXPECT_EQ(window.focusWidget(), window.content());
    EXPECT_FALSE(ControlFocus::isControl(QApplication::focusWidget()));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window.toolbar()->button(Button::home));
}

// A focused control that goes (hidden, its panel hidden, disabled, deleted, its panel replaced)
// leaves the focus on no control: Qt would pass it along the Tab chain to the next stop, a
// toolbar button where Space would press it. A place opened by a click after that keeps it so.
TEST_F(Window, AFocusedControlThatGoesLeavesTheFocusOnNoControl) {
    enum class Goes { hidden, panelHidden, disabled, deleted, panelReplaced };
    const std::pair<Goes, const char*> cases[] = {
        {Goes::hidden, "hidden"},
        {Goes::panelHidden, "its panel hidden"},
        {Goes::disabled, "disabled"},
        {Goes::deleted, "deleted"},
        {Goes::panelReplaced, "its panel replaced"},
    };
    MainWindowController window(collaborators());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const auto& [goes, what] : cases) {
        SCOPED_TRACE(what);
        // Each round ends at Learn, so going Home first makes the Learn click at its end a real
        // change of place.
        navigator.go(Place::makeHome());
        auto* panel = new QWidget;
        auto* answer = new QPushButton(QStringLiteral("Answer"), panel);
        // Made after Answer, so it follows in the Tab chain: the stop to which Qt would hand the
        // focus when Answer goes.
        auto* next = new QPushButton(QStringLiteral("Next"), panel);
        window.view()->placeLayout()->setPanel(panel);
        answer->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(answer->hasFocus());
        switch (goes) {
        case Goes::hidden:
            answer->hide();
            break;
        case Goes::panelHidden:
            panel->hide();
            break;
        case Goes::disabled:
            answer->setEnabled(false);
            break;
        case Goes::deleted:
            // Deleted at once and not through the event loop; answer must not be touched after the
            // switch.
            delete answer;
            break;
        case Goes::panelReplaced:
            window.view()->placeLayout()->setPanel(new QWidget);
            break;
        }
        // Used for the failure message alone, and null when nothing holds the focus.
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(ControlFocus::noControl(&window))
            << "the focus went on to " << (focused ? focused->metaObject()->className() : "none");
        EXPECT_FALSE(next->hasFocus());

        // The pillar clicked, as the mouse does: the place opens with no control focused.
        QTest::mouseClick(window.toolbar()->segment(Pillar::learn), Qt::LeftButton);
        EXPECT_TRUE(ControlFocus::noControl(&window));
    }
}

// Escape with a control focused gives the keyboard back to the instrument: the focus goes to
// the content. A control that takes Escape itself (a key being recorded) keeps it.
TEST_F(Window, EscapeOnAFocusedControlGivesTheKeyboardBack) {
    MainWindowController window(collaborators());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window.toolbar()->button(Button::home));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), window.content());

    // A control that uses Escape: the window leaves it alone.
    struct Cancelling : QPushButton {
        int cancelled = 0;
        void keyPressEvent(QKeyEvent* event) override {
            if (event->key() == Qt::Key_Escape) {
                ++cancelled;
                event->accept();
                return;
            }
            QPushButton::keyPressEvent(event);
        }
    };
    auto* panel = new QWidget;
    auto* recorder = new Cancelling;
    recorder->setParent(panel);
    window.view()->placeLayout()->setPanel(panel);
    recorder->setFocus(Qt::TabFocusReason);
    QTest::keyClick(recorder, Qt::Key_Escape);
    // The count shows that the key reached the control, so keeping the focus is not just the
    // result of a lost key.
    EXPECT_EQ(recorder->cancelled, 1);
    EXPECT_TRUE(recorder->hasFocus());
}

// The modes of the X server's focus-in events on one window.
struct FocusInModes final : QAbstractNativeEventFilter {
    // Matches no event until a test sets it to a real window.
    xcb_window_t window = XCB_NONE;
    std::vector<std::uint8_t> modes;

    // Only watches: it returns false, so Qt still handles every event it sees.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit of response_type marks events sent by another client and is masked off
        // before the comparison: 0x89 & 0x7f is 9, the code of a focus-in.
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_FOCUS_IN) {
            const auto* focus = reinterpret_cast<const xcb_focus_in_event_t*>(event);
            // The pointer detail tells of a window under the mouse pointer, not of one given the
            // focus, so it is left out.
            if (focus->event == window && focus->detail != XCB_NOTIFY_DETAIL_POINTER) {
                modes.push_back(focus->mode);
            }
        }
        return false;
    }
};

// The focus comes to the window while a menu's grab holds the keys (a sheet over it goes as its
// result menu shows): once the menu closes the window has its keys back, and Tab moves its focus
// to the toolbar, where it shows, as after any activation. Whether the menu goes by Escape or
// as its item is chosen, by one road.
TEST_F(Window, AFocusThatComesDuringAMenusGrabGivesTheWindowItsKeysOnceTheMenuCloses) {
    if (test::ranInACopyOnXcb()) {
        return;
    }
    // Null on any platform but xcb, which stops the test before it uses the connection.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    MainWindowController window(collaborators());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    FocusInModes focusIns;
    focusIns.window = static_cast<xcb_window_t>(window.winId());
    qApp->installNativeEventFilter(&focusIns);

    // Each round builds its own sheet and menu, while the window and the filter go on from one to
    // the next.
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape on the menu" : "an item chosen");
        // A top-level window of its own: once it is active the main window is not, so the main
        // window has an activation to win back.
        QWidget sheet;
        sheet.resize(200, 100);
        sheet.show();
        sheet.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
        QMenu menu;
        QAction* item = menu.addAction(QStringLiteral("Save…"));
        // popup returns at once, where exec would wait for the menu to close and leave no room for
        // the steps below.
        menu.popup(QPoint(20, 20));
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activePopupWidget() == &menu; }));

        // The sheet goes and the X server hands the focus to the window under the grab.
        focusIns.modes.clear();
        sheet.hide();
        // Asks the server directly, so the result does not hang on a window manager's choice of
        // the next window. The request is only queued until the flush.
        xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT,
                            static_cast<xcb_window_t>(window.winId()), XCB_CURRENT_TIME);
        xcb_flush(x11->connection());
        ASSERT_TRUE(test::waitUntil(
            [&] { return QGuiApplication::focusWindow() == window.windowHandle(); }));
        // Proves that the case is the intended one: a single focus-in, marked as arriving during a
        // grab. With the normal mode this would be just an ordinary activation.
        ASSERT_EQ(focusIns.modes, std::vector<std::uint8_t>{XCB_NOTIFY_MODE_WHILE_GRABBED});
        ASSERT_FALSE(window.isActiveWindow()) << "Qt took the focus while the menu was open";

        if (escape) {
            QTest::keyClick(&menu, Qt::Key_Escape);
        } else {
            // Return triggers the active action, so the item has to be made active first.
            menu.setActiveAction(item);
            QTest::keyClick(&menu, Qt::Key_Return);
        }
        ASSERT_FALSE(menu.isVisible());
        // Polled, since the activation may come only after further events are handled.
        EXPECT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }))
            << "the window never took its keys back";
        // Puts the focus back on the content. The first round ends with Home focused, and a Tab
        // from there would go past it.
        window.giveKeyboardToInstrument();
        // Sent to the QWindow and not to a widget, so it takes the way of a real key and arrives
        // only if the window has its keys back.
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), window.toolbar()->button(Button::home))
            << "Tab did not move the focus";
    }
    // Where an ASSERT returns early this is not reached; the filter's destructor then takes it
    // out.
    qApp->removeNativeEventFilter(&focusIns);
}

TEST_F(Window, TheContentStartsAt610By645AndNeverGoesBelow560By600) {
    MainWindowController window(collaborators());
    window.show();
    EXPECT_EQ(window.content()->size(), QSize(610, 645));
    // Below the minimum in both directions, so the content has to stop at 560 by 600.
    window.resize(300, 200);
    QApplication::processEvents();
    EXPECT_GE(window.content()->width(), 560);
    EXPECT_GE(window.content()->height(), 600);
    window.resize(900, 800);
    QApplication::processEvents();
    EXPECT_EQ(window.view()->size(), window.content()->size());
    // The view is as large as the content, so the toolbar lies over its top 52 pixels and takes no
    // space from it.
    EXPECT_EQ(window.toolbar()->geometry(), QRect(0, 0, window.content()->width(), 52));
}

TEST_F(Window, TheFrameIsKeptUnderItsAutosaveNameAndClosingOnlyHides) {
    auto named = collaborators();
    // The block ends the first window's life before a second one reads the frame under the same
    // name.
    named.autosaveName = QStringLiteral("KestruneMainWindow.test");
    {
        MainWindowController window(std::move(named));
        window.show();
        window.resize(700, 720);
        QSignalSpy closing(&window, &MainWindowController::willClose);
        EXPECT_TRUE(window.close());
        EXPECT_EQ(closing.count(), 1);
        EXPECT_FALSE(window.isVisible());
        // The window stands on the stack, so deleting itself on close would free memory that it
        // does not own; closing hides it and the object can still be used.
        EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
    }
    auto again = collaborators();
    again.autosaveName = QStringLiteral("KestruneMainWindow.test");
    MainWindowController reopened(std::move(again));
    EXPECT_EQ(reopened.size(), QSize(700, 720));
    // Without a name the saved 700 by 720 is ignored and the default size holds.
    MainWindowController unnamed(collaborators());
    EXPECT_EQ(unnamed.content()->size(), QSize(610, 645));
}

// A panel is made when the place changes, not when the same place is published again.
TEST_F(Window, ThePanelFollowsThePlaceAndOnboardingCanBeSkipped) {
    MainWindowController window(collaborators());
    window.show();
    MainView& view = *window.view();
    navigator.go(Place::makeHome());
    QWidget* home = view.panel();
    EXPECT_NE(qobject_cast<HomeView*>(home), nullptr);
    // Comparing pointers shows that the very same widget stays; a rebuilt panel would lose what
    // the user had done in it.
    navigator.go(Place::makeHome());
    EXPECT_EQ(view.panel(), home);
    // The fixture's list has no module for Write, and it still gets a FreePlayPanel.
    navigator.go(Place::makeWrite());
    EXPECT_NE(qobject_cast<FreePlayPanel*>(view.panel()), nullptr);
    navigator.go(Place::makeLearn(LearnTab::course));
    EXPECT_NE(qobject_cast<LearnPanel*>(view.panel()), nullptr);
    for (const Place place : {Place::makeLesson(1), Place::makeDrill()}) {
        navigator.go(place);
        EXPECT_NE(qobject_cast<LearnRunPanel*>(view.panel()), nullptr) << place.description();
    }
    // Transcribe has no module in the list either, and its panel is a plain widget with no
    // children.
    for (const Place place : {Place::makeTranscribe()}) {
        navigator.go(place);
        EXPECT_EQ(qobject_cast<FreePlayPanel*>(view.panel()), nullptr) << place.description();
        EXPECT_TRUE(view.panel()->findChildren<QWidget*>().isEmpty()) << place.description();
    }
    // The Library has its own module: without a Library store it shows its empty state.
    navigator.go(Place::makeLibrary());
    const auto* library = qobject_cast<LibraryPanel*>(view.panel());
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->model().rows.empty());

    navigator.go(Place::makeOnboarding());
    const auto buttons = view.panel()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->text(), "Skip");
    // Must be false beforehand, or the check after the click would prove nothing.
    ASSERT_FALSE(progress.progress().onboardingDone);
    QTest::mouseClick(buttons.front(), Qt::LeftButton);
    // The click both records onboarding as done and leads Home; the move is waited for, as it need
    // not happen within the click.
    ASSERT_TRUE(test::waitUntil([&] { return navigator.place() == Place::makeHome(); }));
    EXPECT_TRUE(progress.progress().onboardingDone);
    EXPECT_NE(qobject_cast<HomeView*>(view.panel()), nullptr);
}

TEST_F(Window, TheSaveNoticeShowsWhileProgressCannotBeSaved) {
    MainWindowController window(collaborators());
    window.show();
    SaveNotice* notice = window.view()->saveNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());

    // Set before the change, so the very next write fails. flush makes that write happen now,
    // without moving the fake clock.
    failSaving = true;
    LearnProgress changed = progress.progress();
    changed.onboardingDone = true;
    progress.setProgress(changed);
    progress.flush();
    ASSERT_TRUE(progress.savingFails());
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->y(), MainView::saveNoticeTop);
    EXPECT_NEAR(notice->geometry().center().x(), window.view()->width() / 2, 1);
    EXPECT_EQ(notice->accessibleName(), "Progress can\u2019t be saved right now.");

    failSaving = false;
    progress.setProgress(progress.progress());
    // Turned back to false so that the progress differs from the last one set and there is
    // something to write; that write succeeds and takes the notice away.
    changed.onboardingDone = false;
    progress.setProgress(changed);
    progress.flush();
    EXPECT_FALSE(progress.savingFails());
    EXPECT_FALSE(notice->isVisible());

    auto without = collaborators();
    // With no store there is nothing to report, so the view makes no notice and callers must
    // expect null.
    without.progress = nullptr;
    MainWindowController bare(std::move(without));
    EXPECT_EQ(bare.view()->saveNotice(), nullptr);
}

// Where the window grows the X server shows its X window's background until the window's
// picture at the new size comes (seconds, where that waits for the machine's): the window's
// colour, in the X window first made and in each made after (as a move to another X screen
// makes one), not the nothing Qt leaves there, which shows as black. The X window is painted
// another colour first, then cleared to its background.
TEST_F(Window, EachXWindowOfTheWindowHasTheWindowsColourAsBackground) {
    if (test::ranInACopyOnXcb()) {
        return;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    // Qt's own connection, borrowed: its requests are carried out in the order in which they are
    // made, Qt's among them, and it is not closed here.
    xcb_connection_t* x = x11->connection();
    MainWindowController window(collaborators());
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // QRgb keeps alpha in its top byte and the X pixel is compared without it: 0xff202020 becomes
    // 0x202020.
    const QRgb colour = window.palette().color(QPalette::Window).rgb() & 0xffffffu;
    // Red is the paint used below; were the window red too, a clear that did nothing would pass.
    ASSERT_NE(colour, 0xff0000u);

    // The same check runs on two X windows: the one that show() made, where the step does nothing,
    // and one made anew.
    const struct {
        const char* road;
        std::function<void()> make;
    } roads[] = {
        {"first made", [] {}},
        {"made again",
         [&] {
             // internalWinId reads the id without creating a native window, as winId would.
             // Destroying the handle drops the X window and showing it again makes another, which
             // the changed id confirms.
             const WId before = window.internalWinId();
             window.windowHandle()->destroy();
             window.windowHandle()->setVisible(true);
             // Inside a lambda ASSERT returns from the lambda alone; the loop still goes on to its
             // pixel check.
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
             EXPECT_NE(window.internalWinId(), before);
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        road.make();
        // Read after make(), since the second road changes the id.
        const auto id = static_cast<xcb_window_t>(window.internalWinId());
        const xcb_gcontext_t gc = xcb_generate_id(x);
        const std::uint32_t red = 0xff0000u;
        xcb_create_gc(x, gc, id, XCB_GC_FOREGROUND, &red);
        // Covers 400 by 300 from the corner, even where the window's minimum size keeps it larger;
        // the pixel read later, at 200, 150, is its middle.
        const xcb_rectangle_t all{0, 0, 400, 300};
        xcb_poly_fill_rectangle(x, id, gc, 1, &all);
        xcb_free_gc(x, gc);
        // A width and height of 0 reach to the window's far edges. The first 0 asks for no expose
        // event, so Qt is not told to repaint over the background before it is read.
        xcb_clear_area(x, 0, id, 0, 0, 0, 0);
        // Reads back one pixel and waits for the reply, by which time the server has done the fill
        // and the clear. The reply comes from malloc, so it is released with free, and it is null
        // on an error.
        const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(
                x, xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, id, 200, 150, 1, 1, ~0u), nullptr),
            &std::free);
        ASSERT_NE(image, nullptr);
        // The copy below takes four bytes, so the reply must hold at least that many.
        ASSERT_GE(xcb_get_image_data_length(image.get()), 4);
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, xcb_get_image_data(image.get()), sizeof pixel);
        // Only the low 24 bits carry the colour; the top byte may be padding or alpha and is
        // masked off.
        EXPECT_EQ(pixel & 0xffffffu, colour)
            << std::hex << "the X window cleared shows " << (pixel & 0xffffffu);
    }
}

} // namespace
} // namespace kestrune
