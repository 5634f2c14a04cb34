#include "MorseApp/Shell/MainMenu.h"
#include "MorseApp/Shell/AboutWindow.h"

#include "MorseCore/AppIdentity.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace kestrune {

namespace {

using Site = MenuState::Share::Site;

// The Share item tagged `tag` names the tag-th kind: tape image, audio, square video, vertical
// video. The stage and the onboarding finale share only the image.
bool siteOffers(Site site, int tag) {
    switch (site) {
    case Site::write:
    case Site::library:
        return true;
    case Site::stage:
    case Site::finale:
        return tag == 0;
    }
    return false;
}

MenuValidation enabledIf(bool enabled) {
    return {enabled, std::nullopt};
}

bool hasCopyableText(const MenuState& state) {
    return state.placeText && state.placeText->offersText;
}

const char* focusSlot(MenuCommand command) {
    switch (command) {
    case MenuCommand::undo:
        return "undo";
    case MenuCommand::redo:
        return "redo";
    case MenuCommand::cut:
        return "cut";
    case MenuCommand::copy:
        return "copy";
    case MenuCommand::paste:
        return "paste";
    case MenuCommand::selectAll:
        return "selectAll";
    default:
        return nullptr;
    }
}

// QPlainTextEdit and QTextEdit answer alike.
template <class TextView>
MenuState::FocusEdits textViewEdits(const TextView& view, bool readClipboard) {
    const bool editable = !view.isReadOnly();
    const QTextDocument* document = view.document();
    const bool selected = view.textCursor().hasSelection();
    return {.undo = editable && document->isUndoAvailable(),
            .redo = editable && document->isRedoAvailable(),
            .cut = editable && selected,
            .copy = selected,
            // Asks the view whether it reads what the clipboard offers.
            .paste = readClipboard && view.canPaste(),
            .selectAll = !document->isEmpty()};
}

// Whether a window may be minimised: one that chose its buttons and left out minimising may not.
bool offersMinimize(const QWidget& window) {
    const Qt::WindowFlags flags = window.windowFlags();
    return !flags.testFlag(Qt::CustomizeWindowHint) || flags.testFlag(Qt::WindowMinimizeButtonHint);
}

} // namespace

MainMenu::MainMenu(MenuTarget& target, QObject* parent)
    : QObject(parent)
    , m_target(target)
    , m_bar(new QMenuBar) {
    const QString name = Identity::text(Identity::name);
    const auto ctrl = [](int key) { return QKeySequence(Qt::CTRL | key); };
    const auto shiftCtrl = [](int key) { return QKeySequence(Qt::SHIFT | Qt::CTRL | key); };

    QMenu* file = addMenu(QStringLiteral("&File"));
    QMenu* share = file->addMenu(QStringLiteral("&Share"));
    watch(share);
    const char* kinds[shareKinds] = {"&Tape Image", "&Audio", "&Square Video", "&Vertical Video"};
    for (int tag = 0; tag < shareKinds; ++tag) {
        addItem(share, MenuCommand::share, QString::fromUtf8(kinds[tag]), {}, tag);
    }
    file->addSeparator();
    addItem(file, MenuCommand::closeWindow, QStringLiteral("&Close Window"), ctrl(Qt::Key_W));
    addItem(file, MenuCommand::quit, QStringLiteral("&Quit"), ctrl(Qt::Key_Q));

    QMenu* edit = addMenu(QStringLiteral("&Edit"));
    addItem(edit, MenuCommand::undo, QStringLiteral("&Undo"), ctrl(Qt::Key_Z));
    addItem(edit, MenuCommand::redo, QStringLiteral("&Redo"), shiftCtrl(Qt::Key_Z));
    addItem(edit, MenuCommand::undoDelete, QStringLiteral("Undo &Delete"));
    edit->addSeparator();
    addItem(edit, MenuCommand::cut, QStringLiteral("Cu&t"), ctrl(Qt::Key_X));
    addItem(edit, MenuCommand::copy, QStringLiteral("&Copy"), ctrl(Qt::Key_C));
    addItem(edit, MenuCommand::paste, QStringLiteral("&Paste"), ctrl(Qt::Key_V));
    addItem(edit, MenuCommand::selectAll, QStringLiteral("Select &All"), ctrl(Qt::Key_A));
    edit->addSeparator();
    addItem(edit, MenuCommand::copyText, QStringLiteral("Copy Te&xt"), shiftCtrl(Qt::Key_C));
    addItem(edit, MenuCommand::copyMorse, QStringLiteral("Copy &Morse"));
    addItem(edit, MenuCommand::clearText, QStringLiteral("C&lear"), ctrl(Qt::Key_K));
    edit->addSeparator();
    addItem(edit, MenuCommand::settings, QStringLiteral("&Settings…"), ctrl(Qt::Key_Comma));

    QMenu* view = addMenu(QStringLiteral("&View"));
    addItem(view, MenuCommand::resetView, QStringLiteral("&Reset View"), ctrl(Qt::Key_0));
    addItem(view, MenuCommand::showReference, QStringLiteral("&Morse Reference"), ctrl(Qt::Key_R));

    QMenu* window = addMenu(QStringLiteral("&Window"));
    addItem(window, MenuCommand::minimize, QStringLiteral("&Minimize"), ctrl(Qt::Key_M));
    addItem(window, MenuCommand::maximize, QStringLiteral("Ma&ximize"));
    window->addSeparator();
    addItem(window, MenuCommand::showMainWindow, u'&' + name, ctrl(Qt::Key_1));

    QMenu* help = addMenu(QStringLiteral("&Help"));
    addItem(help, MenuCommand::showWelcome, QStringLiteral("Show &Welcome"));
    // Shown only in a copy that updates itself (validated as the menu opens).
    addItem(help, MenuCommand::checkForUpdates, QStringLiteral("&Check for Updates…"))
        ->setVisible(false);
    help->addSeparator();
    addItem(help, MenuCommand::about, QStringLiteral("&About %1").arg(name));

    // F10 opens the first menu, as GNOME and KDE applications do; the arrows go on from there.
    new QShortcut(QKeySequence(Qt::Key_F10), m_bar, this, [this] { openFirstMenu(); });

    // The application's active window follows the focus window, and is set by then.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { offerToFront(); });
    offerToFront();
}

MainMenu::~MainMenu() {
    delete m_about.data();
    // A bar no window took is still ours.
    if (m_bar && !m_bar->parent()) {
        delete m_bar.data();
    }
}

void MainMenu::openFirstMenu() {
    if (!m_bar->actions().isEmpty()) {
        m_bar->setActiveAction(m_bar->actions().first());
    }
}

QMenu* MainMenu::addMenu(const QString& title) {
    QMenu* menu = m_bar->addMenu(title);
    watch(menu);
    return menu;
}

void MainMenu::watch(QMenu* menu) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
    // Once the menu closes its items are enabled again, so that their shortcuts reach
    // trigger(), which checks them at that moment.
    connect(menu, &QMenu::aboutToHide, this, [this, menu] { enableAll(menu); });
}

QAction* MainMenu::addItem(QMenu* menu, MenuCommand command, const QString& title,
                           const QKeySequence& key, int tag) {
    QAction* action = menu->addAction(title);
    action->setShortcut(key);
    action->setData(tag);
    // Menu shortcuts are the window's; a text field with focus keeps the edit keys it handles
    // itself (it claims them before the shortcut sees them).
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, command, tag] { trigger(command, tag); });
    m_entries.push_back({action, command, tag});
    return action;
}

QAction* MainMenu::action(MenuCommand command, int tag) const {
    for (const Entry& entry : m_entries) {
        if (entry.command == command && entry.tag == tag) {
            return entry.action;
        }
    }
    return nullptr;
}

MenuValidation MainMenu::validate(MenuCommand command, const MenuState& state, int tag) {
    switch (command) {
    case MenuCommand::clearText:
        return enabledIf(state.placeText && state.placeText->canClear);
    case MenuCommand::copy:
        // A field copies its selection, and nothing without one.
        if (state.focusTakesCopy) {
            return enabledIf(state.focusEdits.copy);
        }
        return enabledIf(hasCopyableText(state));
    case MenuCommand::copyText:
        return enabledIf(hasCopyableText(state));
    case MenuCommand::copyMorse:
        return enabledIf(state.placeText && state.placeText->offersMorse);
    case MenuCommand::undoDelete:
        return enabledIf(state.canUndoDelete.value_or(false));
    case MenuCommand::undo:
        return enabledIf(state.focusEdits.undo);
    case MenuCommand::redo:
        return enabledIf(state.focusEdits.redo);
    case MenuCommand::cut:
        return enabledIf(state.focusEdits.cut);
    case MenuCommand::paste:
        return enabledIf(state.focusEdits.paste);
    case MenuCommand::selectAll:
        return enabledIf(state.focusEdits.selectAll);
    case MenuCommand::share:
        return enabledIf(state.share && state.share->site && tag >= 0 && tag < shareKinds &&
                         siteOffers(*state.share->site, tag) && state.share->canShare &&
                         !state.share->held);
    case MenuCommand::showWelcome:
        return enabledIf(!state.place || state.place->kind != Place::Kind::onboarding);
    case MenuCommand::checkForUpdates:
        if (!state.updates) {
            // A build tree, an installed copy or a distribution's package has no updater.
            return {false, std::nullopt, false};
        }
        return {!state.updates->checking, state.updates->canInstall
                                              ? QStringLiteral("&Install Update…")
                                              : QStringLiteral("&Check for Updates…")};
    case MenuCommand::settings:
        // Without a settings window there is nothing to show.
        return enabledIf(state.settingsAvailable);
    case MenuCommand::maximize:
        return {true,
                state.windowMaximized ? QStringLiteral("&Restore") : QStringLiteral("Ma&ximize")};
    default:
        return enabledIf(true);
    }
}

bool MainMenu::ownedByTarget(MenuCommand command) {
    switch (command) {
    case MenuCommand::quit:
    case MenuCommand::checkForUpdates:
    case MenuCommand::settings:
    case MenuCommand::share:
    case MenuCommand::undoDelete:
    case MenuCommand::copy: // when no focused widget copies for itself
    case MenuCommand::copyText:
    case MenuCommand::copyMorse:
    case MenuCommand::clearText:
    case MenuCommand::resetView:
    case MenuCommand::showReference:
    case MenuCommand::showMainWindow:
    case MenuCommand::showWelcome:
        return true;
    default:
        return false;
    }
}

bool MainMenu::fromEveryWindow(MenuCommand command) {
    switch (command) {
    case MenuCommand::quit:
    case MenuCommand::settings:
    case MenuCommand::closeWindow:
    case MenuCommand::minimize:
    case MenuCommand::showMainWindow:
        return true;
    default:
        return false;
    }
}

void MainMenu::offerToFront() {
    QWidget* front = QApplication::activeWindow();
    if (front == m_offered) {
        return;
    }
    const auto offered = [this](const Entry& entry) {
        return fromEveryWindow(entry.command) && !entry.action->shortcut().isEmpty();
    };
    if (m_offered) {
        for (const Entry& entry : m_entries) {
            if (offered(entry)) {
                m_offered->removeAction(entry.action);
            }
        }
    }
    m_offered = nullptr;
    // A menu or a tooltip never takes the keys of a window; the bar's window has its items.
    if (!front || front->windowType() == Qt::Popup || front->windowType() == Qt::ToolTip ||
        (m_bar && front == m_bar->window())) {
        return;
    }
    m_offered = front;
    // Two shortcuts on one key in a window cancel each other: the window's own one wins
    // (Settings closes itself with Ctrl+W).
    for (const Entry& entry : m_entries) {
        if (offered(entry) && !ownsKey(front, entry.action->shortcut())) {
            front->addAction(entry.action);
        }
    }
}

bool MainMenu::ownsKey(const QWidget* window, const QKeySequence& key) const {
    const auto ours = [this](const QAction* action) {
        return std::ranges::any_of(m_entries,
                                   [action](const Entry& entry) { return entry.action == action; });
    };
    // A window parented to this one (a dialog, a menu) has shortcuts of its own, not this one's.
    const auto inWindow = [window](const QObject* object) {
        const auto* widget = qobject_cast<const QWidget*>(object);
        return widget && widget->window() == window;
    };
    const auto onKey = [&](const QWidget* widget) {
        return inWindow(widget) &&
               std::ranges::any_of(widget->actions(), [&](const QAction* action) {
                   return !ours(action) && action->shortcuts().contains(key);
               });
    };
    const QList<QShortcut*> shortcuts = window->findChildren<QShortcut*>();
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    return onKey(window) || std::ranges::any_of(widgets, onKey) ||
           std::ranges::any_of(shortcuts, [&](const QShortcut* each) {
               return inWindow(each->parent()) && each->keys().contains(key);
           });
}

bool MainMenu::focusHas(const char* slot) {
    const QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        return false;
    }
    const QByteArray signature = QByteArray(slot) + "()";
    return focus->metaObject()->indexOfMethod(signature.constData()) >= 0;
}

bool MainMenu::sendToFocus(const char* slot) {
    if (!focusHas(slot)) {
        return false;
    }
    return QMetaObject::invokeMethod(QApplication::focusWidget(), slot);
}

MenuState::FocusEdits MainMenu::focusEdits(const QWidget* widget, bool readClipboard) {
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return textViewEdits(*plain, readClipboard);
    }
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) {
        return textViewEdits(*rich, readClipboard);
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        const bool editable = !line->isReadOnly();
        // A password field copies nothing.
        const bool copies = line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
        return {.undo = line->isUndoAvailable(),
                .redo = line->isRedoAvailable(),
                .cut = editable && copies,
                .copy = copies,
                // A line edit pastes the clipboard's text and nothing else.
                .paste =
                    editable && readClipboard && !QGuiApplication::clipboard()->text().isEmpty(),
                .selectAll = !line->text().isEmpty()};
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) {
        return {.selectAll = !spin->text().isEmpty()};
    }
    return {};
}

MenuState MainMenu::state(bool readClipboard) const {
    MenuState state = m_target.menuState();
    state.focusTakesCopy = focusHas("copy");
    state.focusEdits = focusEdits(QApplication::focusWidget(), readClipboard);
    const QWidget* active = QApplication::activeWindow();
    state.windowMaximized = active && active->isMaximized();
    return state;
}

void MainMenu::validateMenu(QMenu* menu) {
    // Only a menu with Paste asks the clipboard: an owner that is slow to answer holds up no
    // other menu.
    const MenuState now = state(menu->actions().contains(action(MenuCommand::paste)));
    for (const Entry& entry : m_entries) {
        if (!menu->actions().contains(entry.action)) {
            continue;
        }
        const MenuValidation validation = validate(entry.command, now, entry.tag);
        entry.action->setEnabled(validation.enabled);
        entry.action->setVisible(validation.visible);
        if (validation.title) {
            entry.action->setText(*validation.title);
        }
    }
}

void MainMenu::enableAll(QMenu* menu) {
    for (const Entry& entry : m_entries) {
        if (menu->actions().contains(entry.action)) {
            entry.action->setEnabled(true);
        }
    }
}

void MainMenu::trigger(MenuCommand command, int tag) {
    if (!validate(command, state(command == MenuCommand::paste), tag).enabled) {
        return;
    }
    act(command, tag);
}

void MainMenu::act(MenuCommand command, int tag) {
    if (const char* slot = focusSlot(command)) {
        // Copy with no field to copy from copies the place's text.
        if (!sendToFocus(slot) && command == MenuCommand::copy) {
            m_target.perform(command, tag);
        }
        return;
    }
    if (ownedByTarget(command)) {
        m_target.perform(command, tag);
        return;
    }
    QWidget* active = QApplication::activeWindow();
    switch (command) {
    case MenuCommand::about:
        // One window of its own, brought to the front again when asked for again.
        if (!m_about) {
            m_about = AboutWindow::make();
        }
        AboutWindow::bringToFront(*m_about);
        return;
    case MenuCommand::closeWindow:
        if (active) {
            active->close();
        }
        return;
    case MenuCommand::minimize:
        // A window that offers no minimising (Settings) is left as it is.
        if (active && offersMinimize(*active)) {
            active->showMinimized();
        }
        return;
    case MenuCommand::maximize:
        if (active) {
            active->isMaximized() ? active->showNormal() : active->showMaximized();
        }
        return;
    default:
        return;
    }
}

} // namespace kestrune
