#pragma once

#include "MorseApp/Kit/MenuState.h"
#include "MorseCore/Place.h"

#include <QKeySequence>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace kestrune {

struct MenuValidation {
    bool enabled = true;
    std::optional<QString> title; // a new title for the item, when it changes with the state
    bool visible = true;          // an item that cannot work in this copy is not shown at all

    friend bool operator==(const MenuValidation&, const MenuValidation&) = default;
};

// The receiver of the menu's own commands: the application delegate. Main thread only.
class MenuTarget {
public:
    virtual ~MenuTarget() = default;
    virtual MenuState menuState() const = 0;
    // Only commands the target owns reach it (MainMenu::ownedByTarget), already validated.
    virtual void perform(MenuCommand command, int tag) = 0;
};

// The application's menu bar as Linux desktops lay it out: File (Share, Close Window, Quit), Edit
// (the edit commands, Settings), View, Window (Minimize, Maximize), Help (About). Every title and
// item has a mnemonic of its own within its menu (Alt+F opens File), and F10 opens the first menu;
// a lone Alt press never reaches the bar (AppStyle), since Alt keys the instrument. There is no
// per-item validation hook in Qt: each menu
// validates its items as it opens, and every command validates again before it acts, since a
// shortcut fires while its menu is closed and so finds its item enabled. The bar is the main
// window's, yet the commands of the application itself (Quit, Settings, Close Window, Minimize,
// the main window) answer their keys in every window of ours: the window in front is offered
// their items as it comes to the front, each unless the window has a shortcut of its own, a
// QShortcut or a QAction, on the same key. Main thread only.
class MainMenu final : public QObject {
    Q_OBJECT

public:
    static constexpr int shareKinds = 4;

    // Builds the bar; the target must outlive the menu. The bar has no parent until a window
    // takes it (QMainWindow::setMenuBar); until then the menu deletes it.
    explicit MainMenu(MenuTarget& target, QObject* parent = nullptr);
    ~MainMenu() override;

    QMenuBar* bar() const { return m_bar; }
    // The item of a command (and tag, for the Share items); null when there is none.
    QAction* action(MenuCommand command, int tag = -1) const;

    // Whether an item with this command is enabled in this state, and its title when the state
    // names one.
    static MenuValidation validate(MenuCommand command, const MenuState& state, int tag = -1);
    // Commands the target performs; the rest act on the focused widget or the windows.
    static bool ownedByTarget(MenuCommand command);
    // Commands whose keys work in every window, not only the one that holds the bar.
    static bool fromEveryWindow(MenuCommand command);
    // Calls the slot (undo, redo, cut, copy, paste, selectAll) on the focused widget; false
    // when there is none or it has no such slot.
    static bool sendToFocus(const char* slot);
    static bool focusHas(const char* slot);
    // What a widget can do now of undo, redo, cut, copy, paste and select all: a text view or a
    // line edit by its text, selection, history and, with `readClipboard`, the clipboard (else
    // Paste is not offered: a read waits on the clipboard's owner, so only Paste and the opening
    // of the Edit menu read it); a spin box selects all; nothing else edits.
    static MenuState::FocusEdits focusEdits(const QWidget* widget, bool readClipboard);

    // What choosing an item does: validate again, then act.
    void trigger(MenuCommand command, int tag = -1);
    // Validates every item of a menu, as it opens.
    void validateMenu(QMenu* menu);
    // Opens the first menu of the bar, as F10 does.
    void openFirstMenu();

    // Whether `window` has a shortcut of its own on `key`: a QShortcut, or a QAction of the
    // window or of a widget in it that is not one of the menu's items.
    bool ownsKey(const QWidget* window, const QKeySequence& key) const;

private:
    // Moves the items of the commands that work from every window to the window in front.
    void offerToFront();
    QMenu* addMenu(const QString& title);
    void watch(QMenu* menu);
    void enableAll(QMenu* menu);
    QAction* addItem(QMenu* menu, MenuCommand command, const QString& title,
                     const QKeySequence& key = {}, int tag = -1);
    MenuState state(bool readClipboard) const;
    void act(MenuCommand command, int tag);

    struct Entry {
        QAction* action;
        MenuCommand command;
        int tag;
    };

    MenuTarget& m_target;
    QPointer<QMenuBar> m_bar;
    std::vector<Entry> m_entries;
    // The window the items were last offered to, and the About window while it is open.
    QPointer<QWidget> m_offered;
    QPointer<QWidget> m_about;
};

} // namespace kestrune
