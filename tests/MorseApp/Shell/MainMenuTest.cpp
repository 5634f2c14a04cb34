#include "MorseApp/Shell/MainMenu.h"

#include "MorseApp/Shell/AboutWindow.h"
#include "MorseApp/Shell/AppStyle.h"
#include "MorseApp/Support/ControllerTesting.h"
#include "MorseApp/Support/OnXcb.h"
#include "MorseApp/Support/Waiting.h"
#include "MorseApp/Home/HomeModule.h"
#include "MorseApp/Instrument/AppNavigator.h"
#include "MorseApp/Write/ComposeTextView.h"
#include "MorseApp/Instrument/ControllerNavigation.h"
#include "MorseApp/Shell/ControllerHomeInstrument.h"
#include "MorseApp/Instrument/InstrumentController.h"
#include "MorseApp/Shell/PlaceModules.h"
#include "MorseApp/Stores/AtomicFile.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Transcribe/MorseInputView.h"
#include "MorseApp/Transcribe/TranscribeController.h"
#include "MorseApp/Transcribe/TranscriptText.h"
#include "MorseCore/PastedMorse.h"
#include "MorseCore/PlaceText.h"
#include "Support/ChildProcess.h"
#include "Support/FakeTime.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrune {
namespace {

using Command = MenuCommand;
using Site = MenuState::Share::Site;

// What a place offers when it copies `text` and `morse`.
MenuState withText(const QString& text, const QString& morse, bool canClear) {
    MenuState state;
    state.placeText =
        MenuState::Text{PlaceText::hasText(text), PlaceText::hasMarks(morse), canClear};
    return state;
}

MenuState atPlace(MenuState state, Place place) {
    state.place = place;
    return state;
}

MenuState sharing(Site site, bool canShare = true, bool held = false) {
    MenuState state;
    state.share = MenuState::Share{site, canShare, held};
    return state;
}

struct ValidationCase {
    const char* name;
    Command command;
    MenuState state;
    int tag;
    bool enabled;
};

TEST(MainMenu, ItemsAreEnabledByWhatThePlaceOffers) {
    const std::vector<ValidationCase> cases{
        // Without a place text (Learn, a lesson, a drill, onboarding) nothing copies or clears.
        {"clear without text", Command::clearText, MenuState{}, -1, false},
        {"copy text without text", Command::copyText, MenuState{}, -1, false},
        {"copy without text", Command::copy, MenuState{}, -1, false},
        {"copy morse without text", Command::copyMorse, MenuState{}, -1, false},
        {"clear follows canClear", Command::clearText, withText("", "", true), -1, true},
        {"nothing to clear", Command::clearText, withText("AB", ".- -...", false), -1, false},
        {"blank text", Command::copyText, withText(" \n\t ", "", false), -1, false},
        {"text with blanks", Command::copyText, withText(" E\n", ".", false), -1, true},
        {"copy as copy text", Command::copy, withText("E", ".", false), -1, true},
        // A field copies its selection, and nothing without one, whatever the place offers.
        {"a field copies its selection", Command::copy,
         [] {
             MenuState s;
             s.focusTakesCopy = true;
             s.focusEdits.copy = true;
             return s;
         }(),
         -1, true},
        {"a field without a selection", Command::copy,
         [] {
             MenuState s = withText("E", ".", false);
             s.focusTakesCopy = true;
             return s;
         }(),
         -1, false},
        {"morse without marks", Command::copyMorse, withText("?", " / ", false), -1, false},
        {"morse with a dah", Command::copyMorse, withText("T", "-", false), -1, true},
        {"morse with a dit", Command::copyMorse, withText("E", ".", false), -1, true},
        // Undo Delete follows the Library wherever the window is.
        {"undo delete without library", Command::undoDelete, MenuState{}, -1, false},
        {"undo delete possible", Command::undoDelete,
         [] {
             MenuState s;
             s.canUndoDelete = true;
             return s;
         }(),
         -1, true},
        {"welcome without navigator", Command::showWelcome, MenuState{}, -1, true},
        {"welcome on onboarding", Command::showWelcome,
         atPlace(MenuState{}, Place::makeOnboarding()), -1, false},
        {"welcome at home", Command::showWelcome, atPlace(MenuState{}, Place::makeHome()), -1,
         true},
        {"settings without a window", Command::settings, MenuState{}, -1, false},
        {"settings with one", Command::settings,
         [] {
             MenuState s;
             s.settingsAvailable = true;
             return s;
         }(),
         -1, true},
        {"updates without a model", Command::checkForUpdates, MenuState{}, -1, false},
        {"maximize always", Command::maximize, MenuState{}, -1, true},
        // Sharing: the stage offers only the image; a held site offers nothing.
        {"share without controller", Command::share, MenuState{}, 0, false},
        {"stage image", Command::share, sharing(Site::stage), 0, true},
        {"stage audio", Command::share, sharing(Site::stage), 1, false},
        {"finale video", Command::share, sharing(Site::finale), 2, false},
        {"write vertical video", Command::share, sharing(Site::write), 3, true},
        {"tag out of range", Command::share, sharing(Site::library), 4, false},
        {"negative tag", Command::share, sharing(Site::library), -1, false},
        {"cannot share", Command::share, sharing(Site::write, false), 0, false},
        {"site held", Command::share, sharing(Site::library, true, true), 1, false},
        {"no site", Command::share,
         [] {
             MenuState s = sharing(Site::write);
             s.share->site.reset();
             return s;
         }(),
         0, false},
        {"others always", Command::resetView, MenuState{}, -1, true},
        {"quit always", Command::quit, MenuState{}, -1, true},
    };
    for (const ValidationCase& c : cases) {
        EXPECT_EQ(MainMenu::validate(c.command, c.state, c.tag).enabled, c.enabled) << c.name;
    }
}

TEST(MainMenu, CheckForUpdatesReadsInstallUpdateWhenAPackageIsReady) {
    MenuState state;
    state.updates = MenuState::Updates{false, false};
    EXPECT_EQ(MainMenu::validate(Command::checkForUpdates, state),
              (MenuValidation{true, QStringLiteral("&Check for Updates…")}));
    state.updates = MenuState::Updates{true, false};
    EXPECT_EQ(MainMenu::validate(Command::checkForUpdates, state),
              (MenuValidation{true, QStringLiteral("&Install Update…")}));
    state.updates = MenuState::Updates{false, true};
    EXPECT_FALSE(MainMenu::validate(Command::checkForUpdates, state).enabled);
}

// What each place offers the edit commands, with a real instrument and the place modules, home
// showing its stage.
struct PlaceTexts : testing::Test {
    QTemporaryDir folder;
    test::FakeClock time;
    test::FakeScheduler scheduler{time};
    InstrumentController controller{
        InstrumentModel(InstrumentSettings(MorseTiming(18, 8), KeyingMode::makeStraight())),
        std::make_shared<RecordingSound>(), std::make_shared<RecordingMachine>(), time.clock(),
        scheduler.scheduler()};
    SettingsStore store{folder.path(), scheduler.scheduler(), AtomicFile::write};
    ControllerNavigation navigation{controller};
    AppNavigator navigator{navigation, Place::makeHome()};
    std::unique_ptr<HomeModule> ownHome =
        std::make_unique<HomeModule>(std::make_unique<ControllerHomeInstrument>(controller), false);
    HomeModule& home = *ownHome;
    PlaceModules places{[this] {
        PlaceModules::List list;
        list.push_back(std::move(ownHome));
        return list;
    }()};

    PlaceTexts() {
        places.build(PlaceParts{.controller = controller, .store = store, .navigator = navigator});
    }
    PlaceText& stage() { return *home.stageText(); }

    MenuState stateAt(std::optional<Place> place) {
        MenuState state;
        if (const PlaceText* text = places.placeText(place)) {
            state.placeText =
                MenuState::Text{text->offersText(), text->offersMorse(), text->canClear()};
        }
        state.place = place;
        return state;
    }
    void keyE() {
        scheduler.advanceTo(time.now() + 0.1);
        controller.key(RoutedKey::makeStraight(true), time.now());
        scheduler.advanceTo(time.now() + 0.06);
        controller.key(RoutedKey::makeStraight(false), time.now());
        scheduler.advance(3);
    }
};

TEST_F(PlaceTexts, HomesStageNeverCopiesAndClearsOnceItHasMarks) {
    EXPECT_EQ(places.placeText(Place::makeHome()), &stage());
    EXPECT_FALSE(MainMenu::validate(Command::clearText, stateAt(Place::makeHome())).enabled);
    keyE();
    ASSERT_EQ(controller.text().trimmed(), "E");
    const MenuState home = stateAt(Place::makeHome());
    EXPECT_TRUE(MainMenu::validate(Command::clearText, home).enabled);
    for (const Command command : {Command::copy, Command::copyText, Command::copyMorse}) {
        EXPECT_FALSE(MainMenu::validate(command, home).enabled);
    }

    // Write without its controller offers the instrument's transcript.
    EXPECT_EQ(places.placeText(Place::makeWrite()), &controller);
    const MenuState write = stateAt(Place::makeWrite());
    for (const Command command :
         {Command::copy, Command::copyText, Command::copyMorse, Command::clearText}) {
        EXPECT_TRUE(MainMenu::validate(command, write).enabled);
    }

    for (const Place place : {Place::makeLearn(LearnTab::course), Place::makeLesson(2),
                              Place::makeDrill(), Place::makeOnboarding()}) {
        EXPECT_EQ(places.placeText(place), nullptr) << place.description();
        for (const Command command : {Command::copyText, Command::copyMorse, Command::clearText}) {
            EXPECT_FALSE(MainMenu::validate(command, stateAt(place)).enabled)
                << place.description();
        }
    }
    // Transcribe and the Library offer nothing without their controllers; before there is a
    // navigator the instrument does.
    EXPECT_EQ(places.placeText(Place::makeTranscribe()), nullptr);
    EXPECT_EQ(places.placeText(Place::makeLibrary()), nullptr);
    EXPECT_EQ(places.placeText(std::nullopt), &controller);

    stage().clear();
    EXPECT_EQ(controller.text(), "");
    EXPECT_FALSE(stage().canClear());
}

// A target that answers with a fixed state and writes down what it was asked to do.
struct RecordingTarget final : MenuTarget {
    MenuState state;
    std::vector<std::pair<Command, int>> performed;

    MenuState menuState() const override { return state; }
    void perform(Command command, int tag) override { performed.emplace_back(command, tag); }
};

TEST(MainMenu, TheBarHasItsMenusShortcutsAndMnemonics) {
    RecordingTarget target;
    MainMenu menu(target);
    QStringList titles;
    for (QAction* action : menu.bar()->actions()) {
        titles << action->text();
    }
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "&Window", "&Help"}));

    const std::vector<std::pair<Command, QKeySequence>> keys{
        {Command::settings, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {Command::minimize, QKeySequence(Qt::CTRL | Qt::Key_M)},
        {Command::quit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {Command::closeWindow, QKeySequence(Qt::CTRL | Qt::Key_W)},
        {Command::redo, QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z)},
        {Command::copyText, QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_C)},
        {Command::copyMorse, QKeySequence()},
        {Command::clearText, QKeySequence(Qt::CTRL | Qt::Key_K)},
        {Command::resetView, QKeySequence(Qt::CTRL | Qt::Key_0)},
        {Command::showReference, QKeySequence(Qt::CTRL | Qt::Key_R)},
        {Command::showMainWindow, QKeySequence(Qt::CTRL | Qt::Key_1)},
    };
    for (const auto& [command, key] : keys) {
        const QAction* action = menu.action(command);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcut(), key) << action->text().toStdString();
    }
    QStringList share;
    for (int tag = 0; tag < MainMenu::shareKinds; ++tag) {
        share << menu.action(Command::share, tag)->text();
    }
    EXPECT_EQ(share, (QStringList{"&Tape Image", "&Audio", "&Square Video", "&Vertical Video"}));
    for (QAction* top : menu.bar()->actions()) {
        for (QAction* item : top->menu()->actions()) {
            EXPECT_NE(item->text(), "Services");
        }
    }
}

// The letter after the one "&" of a title; none without one, or with more than one.
std::optional<QChar> mnemonic(const QString& title) {
    const qsizetype at = title.indexOf(u'&');
    if (at < 0 || at + 1 >= title.size() || title.indexOf(u'&', at + 1) >= 0) {
        return std::nullopt;
    }
    return title[at + 1].toLower();
}

// Every title of the bar and every item of each menu, in every state it can take (Install
// Update…, Restore), has a mnemonic, and no two of one menu share a letter.
TEST(MainMenu, EveryTitleAndItemHasAMnemonicOfItsOwnWithinItsMenu) {
    RecordingTarget target;
    MainMenu menu(target);
    const auto check = [](const QList<QAction*>& items, const QStringList& others) {
        std::map<QChar, QString> taken;
        QStringList titles = others;
        for (const QAction* item : items) {
            if (!item->isSeparator()) {
                titles << item->text();
            }
        }
        for (const QString& title : titles) {
            const std::optional<QChar> key = mnemonic(title);
            ASSERT_TRUE(key) << title.toStdString() << " has no single mnemonic";
            const auto [clash, added] = taken.emplace(*key, title);
            EXPECT_TRUE(added) << title.toStdString() << " and " << clash->second.toStdString()
                               << " share " << QString(*key).toStdString();
        }
    };
    check(menu.bar()->actions(), {});
    MenuState maximized;
    maximized.windowMaximized = true;
    MenuState ready;
    ready.updates = MenuState::Updates{true, false};
    // The other titles an item takes stand beside its first one, as a menu holds either.
    const std::map<Command, QString> otherTitle{
        {Command::maximize, *MainMenu::validate(Command::maximize, maximized).title},
        {Command::checkForUpdates, *MainMenu::validate(Command::checkForUpdates, ready).title},
    };
    for (QAction* top : menu.bar()->actions()) {
        QStringList others;
        for (const auto& [command, title] : otherTitle) {
            if (top->menu()->actions().contains(menu.action(command))) {
                others << title;
            }
        }
        check(top->menu()->actions(), others);
    }
    check(qobject_cast<QMenu*>(menu.action(Command::share, 0)->parent())->actions(), {});
}

// From the keyboard: Alt with a title's letter opens that menu and F10 the first one, the arrows
// go on to the next; a lone Alt press (a paddle, the Type Anywhere key) leaves the bar alone.
TEST(MainMenu, AltWithALetterAndF10OpenMenusAndALoneAltLeavesTheBarAlone) {
    RecordingTarget target;
    MainMenu menu(target);
    AppStyle style;
    menu.bar()->setStyle(&style);
    QMainWindow window;
    window.setMenuBar(menu.bar());
    window.setCentralWidget(new QLineEdit);
    window.show();
    QApplication::setActiveWindow(&window);
    window.centralWidget()->setFocus();
    QMenu* file = menu.bar()->actions().at(0)->menu();
    QMenu* edit = menu.bar()->actions().at(1)->menu();
    QMenu* view = menu.bar()->actions().at(2)->menu();
    // A menu closes at once; one that stays open would be tried forever.
    const auto closeMenus = [] {
        for (int k = 0; k < 10; ++k) {
            QWidget* popup = QApplication::activePopupWidget();
            if (popup == nullptr) {
                return;
            }
            popup->close();
        }
        ADD_FAILURE() << "a menu stayed open after 10 closes";
    };

    QTest::keyClick(&window, Qt::Key_Alt);
    QTest::keyClick(&window, Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(menu.bar()->activeAction(), nullptr) << "a lone Alt took the bar";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(menu.bar()->hasFocus());

    QTest::keyClick(&window, Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), view);
    // Escape gives the keyboard back to where it was, not to the bar (which would take Tab).
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(menu.bar()->activeAction(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), window.centralWidget());

    QTest::keyClick(&window, Qt::Key_F10);
    EXPECT_EQ(QApplication::activePopupWidget(), file);
    QTest::keyClick(file, Qt::Key_Right);
    EXPECT_EQ(QApplication::activePopupWidget(), edit);
    closeMenus();
}

// Each menu as a Linux desktop lays it out, separators as "-": Quit closes File, Settings
// closes Edit, About closes Help; nothing of another desktop's application menu is left.
TEST(MainMenu, EachMenuHoldsWhatTheDesktopLooksForThere) {
    RecordingTarget target;
    MainMenu menu(target);
    const auto items = [&menu](int index) {
        QMenu* opened = menu.bar()->actions().at(index)->menu();
        emit opened->aboutToShow();
        QStringList titles;
        for (QAction* item : opened->actions()) {
            if (item->isVisible()) {
                titles << (item->isSeparator() ? QStringLiteral("-") : item->text());
            }
        }
        emit opened->aboutToHide();
        return titles;
    };
    EXPECT_EQ(items(0), (QStringList{"&Share", "-", "&Close Window", "&Quit"}));
    EXPECT_EQ(items(1), (QStringList{"&Undo", "&Redo", "Undo &Delete", "-", "Cu&t", "&Copy",
                                     "&Paste", "Select &All", "-", "Copy Te&xt", "Copy &Morse",
                                     "C&lear", "-", "&Settings…"}));
    EXPECT_EQ(items(2), (QStringList{"&Reset View", "&Morse Reference"}));
    EXPECT_EQ(items(3), (QStringList{"&Minimize", "Ma&ximize", "-", "&Kestrune"}));
    // A copy without an updater (a build tree, an installed copy) offers no update check.
    EXPECT_EQ(items(4), (QStringList{"Show &Welcome", "-", "&About Kestrune"}));
    target.state.updates = MenuState::Updates{false, false};
    EXPECT_EQ(items(4),
              (QStringList{"Show &Welcome", "&Check for Updates…", "-", "&About Kestrune"}));
    EXPECT_EQ(menu.action(Command::quit)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(menu.action(Command::settings)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));

    // Maximize names what it will do to the window in front.
    QWidget window;
    window.show();
    QApplication::setActiveWindow(&window);
    menu.trigger(Command::maximize);
    ASSERT_TRUE(window.isMaximized());
    EXPECT_EQ(items(3), (QStringList{"&Minimize", "&Restore", "-", "&Kestrune"}));
    menu.trigger(Command::maximize);
    EXPECT_FALSE(window.isMaximized());
}

// Brings a window to the front as a click or the window manager does: the focus window moves,
// and the application's active window with it.
bool bringToFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// The application's own commands answer their keys in every window of ours, not only in the one
// that holds the bar: Settings, the main window, and Minimize and Close Window, which act on the
// window in front. A window's own shortcut on such a key keeps it, a QShortcut or a QAction; a
// menu takes none; what acts on the place (Clear) stays the bar's window's.
TEST(MainMenu, TheApplicationsOwnCommandsAnswerInEveryWindow) {
    RecordingTarget target;
    // Clear would act, were its key the other windows'.
    target.state = withText("E", ".", true);
    target.state.settingsAvailable = true;
    MainMenu menu(target);
    QMainWindow main;
    main.setMenuBar(menu.bar());
    ASSERT_TRUE(bringToFront(main));

    QWidget other;
    ASSERT_TRUE(bringToFront(other));
    QTest::keyClick(&other, Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyClick(&other, Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(&other, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(target.performed, (std::vector<std::pair<Command, int>>{
                                    {Command::settings, -1}, {Command::showMainWindow, -1}}));
    QTest::keyClick(&other, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(other.isMinimized()) << "Ctrl+M did not minimise the window in front";
    other.showNormal();
    ASSERT_TRUE(bringToFront(other));
    QTest::keyClick(&other, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(other.isVisible()) << "Ctrl+W did not close the window in front";
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.isMinimized());

    // A window that offers no minimising (Settings) is not minimised.
    QWidget fixed(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint);
    ASSERT_TRUE(bringToFront(fixed));
    QTest::keyClick(&fixed, Qt::Key_M, Qt::ControlModifier);
    EXPECT_FALSE(fixed.isMinimized());
    fixed.close();

    // Two shortcuts on one key would cancel each other out: the window's own one answers,
    // whichever kind it is.
    for (const bool asAction : {false, true}) {
        SCOPED_TRACE(asAction ? "QAction" : "QShortcut");
        QWidget own;
        auto* field = new QLineEdit(&own);
        int ownClosings = 0;
        const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W);
        if (asAction) {
            // On a widget inside the window, as a view's own action would be.
            auto* action = new QAction(field);
            action->setShortcut(ctrlW);
            action->setShortcutContext(Qt::WindowShortcut);
            field->addAction(action);
            QObject::connect(action, &QAction::triggered, [&ownClosings] { ++ownClosings; });
        } else {
            QObject::connect(new QShortcut(ctrlW, &own), &QShortcut::activated,
                             [&ownClosings] { ++ownClosings; });
        }
        ASSERT_TRUE(bringToFront(own));
        QTest::keyClick(&own, Qt::Key_W, Qt::ControlModifier);
        EXPECT_EQ(ownClosings, 1);
        EXPECT_TRUE(own.isVisible());
        target.performed.clear();
        QTest::keyClick(&own, Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_EQ(target.performed.size(), 1U) << "the other commands still answer there";
        // The items go with the window in front.
        ASSERT_TRUE(bringToFront(main));
        EXPECT_FALSE(own.actions().contains(menu.action(Command::quit)));
    }

    QMenu popup;
    popup.addAction(QStringLiteral("Item"));
    popup.popup(QPoint(0, 0));
    EXPECT_FALSE(popup.actions().contains(menu.action(Command::quit)));
    popup.hide();

    // In the bar's window Ctrl+W closes it too.
    ASSERT_TRUE(bringToFront(main));
    QTest::keyClick(&main, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(main.isVisible());
}

// About is a window of its own, as a desktop's about panel is: it blocks no other window, so the
// main window over it keeps its keys; asked for again, the same window comes to the front, from
// minimised too; Escape closes it; it is wide enough for its title beside a window manager's
// buttons.
TEST(MainMenu, AboutIsAWindowOfItsOwn) {
    RecordingTarget target;
    target.state.settingsAvailable = true;
    MainMenu menu(target);
    QMainWindow main;
    main.setMenuBar(menu.bar());
    ASSERT_TRUE(bringToFront(main));
    const auto abouts = [] {
        QList<QMessageBox*> shown;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                shown.append(box);
            }
        }
        return shown;
    };

    menu.trigger(Command::about);
    ASSERT_EQ(abouts().size(), 1);
    const QPointer<QMessageBox> about = abouts().front();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(about->parentWidget(), nullptr);
    EXPECT_EQ(about->windowType(), Qt::Window);
    EXPECT_GE(about->width(), AboutWindow::leastWidth);
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    QTest::keyClick(about, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(target.performed.size(), 1U) << "Ctrl+, did nothing in the About window";

    ASSERT_TRUE(bringToFront(main));
    QTest::keyClick(&main, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(target.performed.size(), 2U) << "Ctrl+, did nothing in the main window";
    EXPECT_TRUE(about->isVisible());

    // Minimised, it comes back.
    about->showMinimized();
    ASSERT_TRUE(about->isMinimized());
    menu.trigger(Command::about);
    EXPECT_EQ(abouts(), QList<QMessageBox*>{about.data()});
    EXPECT_FALSE(about->isMinimized()) << "asked for again, About stayed minimised";
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    QTest::keyClick(about, Qt::Key_Escape);
    EXPECT_TRUE(!about || !about->isVisible()) << "Escape did not close the About window";
}

// An opened menu shows its items' state; once closed its items are enabled again and a
// shortcut's command is checked when it fires.
TEST(MainMenu, MenusValidateAsTheyOpenAndCommandsValidateAsTheyFire) {
    RecordingTarget target;
    MainMenu menu(target);
    auto* edit = qobject_cast<QMenu*>(menu.action(Command::clearText)->parent());
    ASSERT_NE(edit, nullptr);

    target.state = withText("", "", true);
    emit edit->aboutToShow();
    EXPECT_TRUE(menu.action(Command::clearText)->isEnabled());
    EXPECT_FALSE(menu.action(Command::copyText)->isEnabled());
    EXPECT_FALSE(menu.action(Command::copyMorse)->isEnabled());
    EXPECT_FALSE(menu.action(Command::undo)->isEnabled())
        << "no focused field has anything to undo";
    emit edit->aboutToHide();
    EXPECT_TRUE(menu.action(Command::undo)->isEnabled())
        << "closed, its shortcut checks when fired";
    EXPECT_TRUE(menu.action(Command::copyText)->isEnabled());

    menu.action(Command::copyText)->trigger();
    EXPECT_TRUE(target.performed.empty()) << "a disabled command does nothing";
    menu.action(Command::clearText)->trigger();
    target.state = withText("E", ".", false);
    menu.action(Command::copyMorse)->trigger();
    EXPECT_EQ(target.performed, (std::vector<std::pair<Command, int>>{{Command::clearText, -1},
                                                                      {Command::copyMorse, -1}}));
}

TEST(MainMenu, CopyGoesToAFocusedFieldAndOtherwiseCopiesThePlacesText) {
    RecordingTarget target;
    target.state = withText("E", ".", false);
    MainMenu menu(target);

    menu.trigger(Command::copy);
    EXPECT_EQ(target.performed, (std::vector<std::pair<Command, int>>{{Command::copy, -1}}));

    QWidget window;
    auto* field = new QLineEdit(QStringLiteral("hello there"), &window);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    field->setSelection(0, 5);
    QApplication::clipboard()->clear();
    target.performed.clear();
    target.state = MenuState{}; // the place has nothing, but the field copies
    menu.trigger(Command::copy);
    EXPECT_TRUE(target.performed.empty());
    EXPECT_EQ(QApplication::clipboard()->text(), "hello");

    menu.trigger(Command::selectAll);
    EXPECT_EQ(field->selectedText(), "hello there");
    menu.trigger(Command::cut);
    EXPECT_EQ(field->text(), "");
    menu.trigger(Command::undo);
    EXPECT_EQ(field->text(), "hello there");
}

// The edit items a widget with the focus offers, as the Edit menu shows them.
std::vector<Command> editsOffered(MainMenu& menu) {
    auto* edit = qobject_cast<QMenu*>(menu.action(Command::paste)->parent());
    emit edit->aboutToShow();
    std::vector<Command> offered;
    for (const Command command : {Command::undo, Command::redo, Command::cut, Command::copy,
                                  Command::paste, Command::selectAll}) {
        if (menu.action(command)->isEnabled()) {
            offered.push_back(command);
        }
    }
    emit edit->aboutToHide();
    return offered;
}

TEST(MainMenu, EditItemsFollowWhatTheFocusedWidgetCanDo) {
    RecordingTarget target;
    MainMenu menu(target);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new QPlainTextEdit(&window);
    auto* line = new QLineEdit(&window);
    auto* spin = new QSpinBox(&window);
    auto* button = new QPushButton(QStringLiteral("Start"), &window);
    for (QWidget* widget : std::initializer_list<QWidget*>{view, line, spin, button}) {
        layout->addWidget(widget);
    }
    window.show();
    QApplication::setActiveWindow(&window);
    QApplication::clipboard()->clear();
    using Offered = std::vector<Command>;

    // A window where nothing edits (home) offers none of them.
    button->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(editsOffered(menu), Offered{});
    menu.trigger(Command::selectAll); // checked as it fires: nothing happens, nothing breaks

    // A spin box selects all of its number and nothing else.
    spin->setFocus();
    EXPECT_EQ(editsOffered(menu), Offered{Command::selectAll});

    for (QWidget* field : std::initializer_list<QWidget*>{view, line}) {
        const char* name = field->metaObject()->className();
        field->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), field) << name;
        EXPECT_EQ(editsOffered(menu), Offered{}) << name << ": empty, with nothing to paste";
        QApplication::clipboard()->setText(QStringLiteral("-.-."));
        EXPECT_EQ(editsOffered(menu), Offered{Command::paste}) << name;
        menu.trigger(Command::paste);
        EXPECT_EQ(editsOffered(menu), (Offered{Command::undo, Command::paste, Command::selectAll}))
            << name;
        menu.trigger(Command::selectAll);
        EXPECT_EQ(editsOffered(menu), (Offered{Command::undo, Command::cut, Command::copy,
                                               Command::paste, Command::selectAll}))
            << name;
        menu.trigger(Command::undo);
        QApplication::clipboard()->clear();
        EXPECT_EQ(editsOffered(menu), Offered{Command::redo}) << name;
        field->setProperty("readOnly", true);
        menu.trigger(Command::redo);
        EXPECT_EQ(editsOffered(menu), Offered{}) << name << ": read only";
    }
    EXPECT_EQ(view->toPlainText(), "");
    EXPECT_EQ(line->text(), "");
}

// What another application leaves on the X clipboard: nothing when nothing was copied, and
// nothing again once the application that copied has quit. Qt 6.4.2's own insert crashes on
// what the clipboard then gives, so every editable field of ours is pasted into both ways, by
// Ctrl+V and by Edit ▸ Paste, on the xcb platform.
TEST(MainMenu, PastingAnEmptyOrOwnerlessXClipboardInsertsNothingAndPasteIsDisabled) {
    if (test::ranInACopyOnXcb()) {
        return;
    }
    RecordingTarget target;
    MainMenu menu(target);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* compose = new ComposeTextView(&window);
    auto* morse = new MorseInputView(TranscribeDirection::morseToText, &window);
    layout->addWidget(compose);
    layout->addWidget(morse);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto ownerless = [clipboard] {
        const QMimeData* data = clipboard->mimeData();
        return data == nullptr || data->formats().isEmpty();
    };
    ASSERT_TRUE(ownerless()) << "a new X server's clipboard has no owner";
    using Offered = std::vector<Command>;

    for (QTextEdit* field : std::initializer_list<QTextEdit*>{compose, morse}) {
        const char* name = field->metaObject()->className();
        field->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), field) << name;
        const auto pasteBothWays = [&] {
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            // What Edit ▸ Paste calls, were it enabled.
            QMetaObject::invokeMethod(field, "paste");
        };

        const auto offersPaste = [&] {
            const Offered offered = editsOffered(menu);
            return std::ranges::find(offered, Command::paste) != offered.end();
        };

        pasteBothWays();
        EXPECT_EQ(field->toPlainText(), "") << name;
        EXPECT_FALSE(offersPaste()) << name;

        // Another application copies: Paste is offered and pastes.
        test::ChildProcess owner;
        ASSERT_TRUE(owner.start(KESTRUNE_CLIPBOARD_OWNER, {"-.-."}));
        ASSERT_EQ(owner.read(10), "owned\n") << name;
        ASSERT_TRUE(test::waitUntil([&] { return clipboard->text() == "-.-."; })) << name;
        EXPECT_TRUE(offersPaste()) << name;
        menu.trigger(Command::paste);
        EXPECT_EQ(field->toPlainText(), "-.-.") << name;

        // It quits, and the clipboard is left without an owner.
        owner.kill(SIGTERM);
        ASSERT_TRUE(owner.finish(10)) << name;
        ASSERT_TRUE(test::waitUntil(ownerless)) << name;
        pasteBothWays();
        EXPECT_EQ(field->toPlainText(), "-.-.") << name;
        EXPECT_EQ(editsOffered(menu), (Offered{Command::undo, Command::selectAll})) << name;
        menu.trigger(Command::paste); // its shortcut with the menu closed
        EXPECT_EQ(field->toPlainText(), "-.-.") << name;
    }
}

// Copy and Cut, by the focused widget and its selection. A widget that copies for itself copies
// its selection, read-only or not, and with none Copy is off even where the place has text;
// a widget that does not copy leaves Copy to the place's text.
TEST(MainMenu, CopyAndCutFollowTheFocusedWidgetsSelection) {
    RecordingTarget target;
    target.state = withText("E", ".", false);
    MainMenu menu(target);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* compose = new ComposeTextView(&window);
    auto* morse = new MorseInputView(TranscribeDirection::morseToText, &window);
    auto* transcript = new TranscriptText(TranscriptText::transcriptFont(), 0,
                                          QStringLiteral("Transcript"), &window);
    auto* line = new QLineEdit(&window);
    auto* spin = new QSpinBox(&window);
    auto* button = new QPushButton(QStringLiteral("Start"), &window);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{compose, morse, transcript, line, spin, button}) {
        layout->addWidget(widget);
    }
    window.show();
    QApplication::setActiveWindow(&window);
    compose->setText(QStringLiteral("HELLO"));
    morse->setText(QStringLiteral(".... .."));
    transcript->setPieces(TranscribeController::pieces(
        PastedMorse::parse(QStringLiteral(".... ..")).value_or(TranscribeController::Words{})));
    line->setText(QStringLiteral("Evening call"));
    spin->setValue(18);
    const auto select = [](QWidget* widget, bool some) {
        if (auto* view = qobject_cast<QTextEdit*>(widget)) {
            QTextCursor cursor(view->document());
            cursor.movePosition(QTextCursor::End);
            if (some) {
                cursor.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
            }
            view->setTextCursor(cursor);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            some ? edit->selectAll() : edit->deselect();
        }
    };
    struct Case {
        const char* name;
        QWidget* widget;
        bool selected;
        bool copy;
        bool cut;
    };
    const std::vector<Case> cases{
        {"message, nothing selected", compose, false, false, false},
        {"message, selected", compose, true, true, true},
        {"Morse field, nothing selected", morse, false, false, false},
        {"Morse field, selected", morse, true, true, true},
        {"transcript, nothing selected", transcript, false, false, false},
        {"transcript, selected", transcript, true, true, false},
        {"name field, nothing selected", line, false, false, false},
        {"name field, selected", line, true, true, true},
        {"spin box: the place's text", spin, false, true, false},
        {"button: the place's text", button, false, true, false},
    };
    for (const Case& c : cases) {
        c.widget->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), c.widget) << c.name;
        select(c.widget, c.selected);
        const std::vector<Command> offered = editsOffered(menu);
        EXPECT_EQ(std::ranges::find(offered, Command::copy) != offered.end(), c.copy) << c.name;
        EXPECT_EQ(std::ranges::find(offered, Command::cut) != offered.end(), c.cut) << c.name;
    }
}

// An owner of the X clipboard that does not answer (here a stopped process) holds up every
// read of the clipboard for Qt's whole clipboard timeout. Only the Edit menu's opening and Paste
// read it: every other command and menu acts at once, with a field focused.
TEST(MainMenu, OnlyTheEditMenuAndPasteWaitOnAClipboardOwnerThatDoesNotAnswer) {
    if (test::ranInACopyOnXcb()) {
        return;
    }
    RecordingTarget target;
    target.state = withText("E", ".", true);
    MainMenu menu(target);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit(QStringLiteral("Evening call"), &window);
    auto* compose = new ComposeTextView(&window);
    layout->addWidget(line);
    layout->addWidget(compose);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    test::ChildProcess owner;
    ASSERT_TRUE(owner.start(KESTRUNE_CLIPBOARD_OWNER, {"-.-."}));
    ASSERT_EQ(owner.read(10), "owned\n");
    owner.kill(SIGSTOP);
    QCoreApplication::processEvents(); // the news of the new owner

    std::vector<QMenu*> others;
    for (QAction* title : menu.bar()->actions()) {
        if (title->menu() && !title->menu()->actions().contains(menu.action(Command::paste))) {
            others.push_back(title->menu());
        }
    }
    ASSERT_EQ(others.size(), 4U) << "File, View, Window and Help";
    for (QWidget* field : std::initializer_list<QWidget*>{line, compose}) {
        const char* name = field->metaObject()->className();
        field->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), field) << name;
        QElapsedTimer elapsed;
        elapsed.start();
        for (QMenu* other : others) {
            emit other->aboutToShow();
            emit other->aboutToHide();
        }
        // Copy and Cut are left out: they would make this process the clipboard's owner.
        for (const Command command :
             {Command::resetView, Command::copyText, Command::copyMorse, Command::selectAll,
              Command::undo, Command::redo, Command::clearText}) {
            menu.trigger(command);
        }
        EXPECT_LT(elapsed.elapsed(), 1000) << name << ": a command waited on the clipboard";
    }
    // The owner does hold up a read: the Edit menu waits on it as it opens.
    QElapsedTimer elapsed;
    elapsed.start();
    editsOffered(menu);
    EXPECT_GE(elapsed.elapsed(), 1000) << "the stopped owner answered";
    owner.kill(SIGCONT);
    owner.kill(SIGTERM);
    EXPECT_TRUE(owner.finish(10));
}

} // namespace
} // namespace kestrune
