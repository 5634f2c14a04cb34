/*
 * Builds the tray menu from the controller's state and decides whether the bar holds an item for
 * it. A state change delivered by the subscription, or the menu being about to show, stores the
 * state in m_state and rebuilds the entries from it. The subscription also settles the item's
 * visibility, while opening the menu refreshes the entries alone. Clicks go back to the controller
 * or out through the callbacks; the entries keep no state of their own.
 */
#include "MorseApp/TypeAnywhere/Views/StatusMenu.h"

#include "MorseApp/TypeAnywhere/AnywhereController.h"
#include "MorseApp/TypeAnywhere/Views/StatusGlyph.h"
#include "MorseApp/TypeAnywhere/Views/SystemTray.h"

#include <QCoreApplication>
#include <QMenu>

namespace kestrune {

namespace {

// Folds the five states into a check mark: off and otherEdition are unchecked, needsAccess is
// partial, on and paused are checked. A new state needs a case here and in rebuild().
Qt::CheckState entryState(AnywhereState state) {
    switch (state) {
    case AnywhereState::needsAccess:
        return Qt::PartiallyChecked;
    case AnywhereState::on:
    case AnywhereState::paused:
        return Qt::Checked;
    case AnywhereState::off:
    case AnywhereState::otherEdition:
        break;
    }
    return Qt::Unchecked;
}

QAction* addLine(QMenu& menu, const QString& title, bool enabled) {
    QAction* action = menu.addAction(title);
    action->setEnabled(enabled);
    return action;
}

} // namespace

StatusMenu::StatusMenu(std::shared_ptr<StatusBarHosting> bar, AnywhereController& anywhere,
                       std::function<void()> onOpen, std::function<void()> onSettings,
                       QObject* parent)
    : QObject(parent)
    , m_bar(std::move(bar))
    , m_anywhere(anywhere)
    , m_onOpen(std::move(onOpen))
    , m_onSettings(std::move(onSettings))
    , m_menu(std::make_unique<QMenu>())
    , m_state(anywhere.state()) {
    m_menu->setTitle(QStringLiteral("Type Anywhere"));
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusMenu::menuNeedsUpdate);
    // The entries come first, so that the bar is handed a filled menu when updateVisibility() adds
    // the item.
    rebuild();
    updateVisibility();
    // The first value is the one read above.
    m_stateSubscription =
        anywhere.model().subscribePart([](const AnywhereModel& model) { return model.state; },
                                       [this](AnywhereState state) {
                                           // An unchanged state would cost a rebuild that replaces
                                           // every entry for nothing.
                                           if (state == m_state) {
                                               return;
                                           }
                                           m_state = state;
                                           rebuild();
                                           updateVisibility();
                                       });
}

// Defined here because deleting m_menu needs the complete QMenu type, which the header only
// declares.
StatusMenu::~StatusMenu() = default;

void StatusMenu::menuNeedsUpdate() {
    m_state = m_anywhere.state();
    rebuild();
}

void StatusMenu::rebuild() {
    ++m_rebuilds;
    // Clearing deletes the actions the menu owns, and their connections with them, so an action
    // pointer must not be kept across a rebuild.
    m_menu->clear();
    QAction* toggleEntry = addLine(*m_menu, QStringLiteral("Type Anywhere"), true);
    // A menu entry has no mixed mark: waiting for access shows checked, as the switch is on,
    // and the line under it says what is missing.
    toggleEntry->setCheckable(true);
    toggleEntry->setChecked(entryState(m_state) != Qt::Unchecked);
    connect(toggleEntry, &QAction::triggered, this, &StatusMenu::toggle);
    switch (m_state) {
    case AnywhereState::needsAccess:
        connect(addLine(*m_menu, QStringLiteral("Needs Accessibility Access"), true),
                &QAction::triggered, this, &StatusMenu::needsAccess);
        break;
    case AnywhereState::paused:
        addLine(*m_menu, QStringLiteral("Paused While a Password Field Is Active"), false);
        break;
    case AnywhereState::otherEdition:
        addLine(*m_menu,
                QStringLiteral("Another copy of Kestrune is running. Quit it to use Type Anywhere "
                               "here."),
                false);
        break;
    case AnywhereState::off:
    case AnywhereState::on:
        break;
    }
    m_menu->addSeparator();
    connect(addLine(*m_menu, QStringLiteral("Open Kestrune"), true), &QAction::triggered, this,
            [this] {
                if (m_onOpen) {
                    m_onOpen();
                }
            });
    connect(addLine(*m_menu, QStringLiteral("Settings\u2026"), true), &QAction::triggered, this,
            [this] {
                if (m_onSettings) {
                    m_onSettings();
                }
            });
    m_menu->addSeparator();
    connect(addLine(*m_menu, QStringLiteral("Quit Kestrune"), true), &QAction::triggered, this,
            [this] {
                // Looked up at click time, so onQuit may be set or replaced after the menu is
                // built.
                if (onQuit) {
                    onQuit();
                } else {
                    QCoreApplication::quit();
                }
            });
}

void StatusMenu::updateVisibility() {
    // The item goes only when the user does not want it and the state is off or otherEdition. With
    // shown false and the state paused, it stays.
    if (!shown && (m_state == AnywhereState::off || m_state == AnywhereState::otherEdition)) {
        if (m_item) {
            if (m_bar) {
                m_bar->hide(m_item);
            }
            // Forgetting the item makes itemShown() false and lets a later call add it again.
            m_item = nullptr;
        }
        return;
    }
    // An item already held is left as it is; without a bar there is nothing to add to and
    // itemShown() stays false.
    if (!m_item && m_bar) {
        m_item = m_bar->addItem(m_menu.get(), StatusGlyph::image(true));
    }
}

void StatusMenu::toggle() {
    // Inverts the stored setting rather than reading the entry's check mark, which Qt has already
    // flipped when triggered arrives.
    m_anywhere.setEnabled(!m_anywhere.current().anywhere.enabled);
}

void StatusMenu::needsAccess() {
    m_anywhere.askForAccess();
}

} // namespace kestrune
