#pragma once

#include "MorseApp/TypeAnywhere/RunEnd.h"
#include "MorseCore/Subscription.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QAction;

namespace kestrune {

class AnywhereController;
class StatusBarHosting;

// The tray item's menu: switches Type Anywhere on and off, says when it waits for access, is
// paused or stands aside for the other edition, and opens the main window, the settings or
// quits. It decides when the item shows: while the user wants it, and whatever they want while
// Type Anywhere waits for access, is on or is paused. Main thread only.
class StatusMenu final : public QObject {
    Q_OBJECT

public:
    StatusMenu(std::shared_ptr<StatusBarHosting> bar, AnywhereController& anywhere,
               std::function<void()> onOpen, std::function<void()> onSettings,
               QObject* parent = nullptr);
    ~StatusMenu() override;

    // The user wants the item (the settings' "Show in tray"); true when built.
    bool shown = true;
    // Quits the application; the default quits the event loop.
    std::function<void()> onQuit;

    void rebuild();
    void updateVisibility();
    // Reads the controller's state afresh, as the menu does when it opens.
    void menuNeedsUpdate();

    QMenu& menu() const { return *m_menu; }
    bool itemShown() const { return m_item != nullptr; }
    AnywhereState state() const { return m_state; }
    int rebuilds() const { return m_rebuilds; }

    void toggle();
    void needsAccess();

private:
    std::shared_ptr<StatusBarHosting> m_bar;
    AnywhereController& m_anywhere;
    std::function<void()> m_onOpen;
    std::function<void()> m_onSettings;
    std::unique_ptr<QMenu> m_menu;
    QPointer<QObject> m_item;
    AnywhereState m_state;
    int m_rebuilds = 0;
    Subscription m_stateSubscription;
};

} // namespace kestrune
