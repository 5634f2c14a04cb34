#pragma once

#include "MorseApp/TypeAnywhere/PermissionMonitor.h"
#include "MorseCore/AnywhereSettings.h"
#include "MorseCore/Subscription.h"

#include <QWidget>

namespace kestrune {

class AnywhereController;
class AnywhereSettingsView;
class SettingsStore;

// The settings window's Type Anywhere tab: builds its form from the settings store and the
// controller, again whenever either changes, and decides how an edit is applied. Switching Type
// Anywhere on or off goes through the controller (which may ask for access); every other edit
// is written to the store. Opening the tab reads the session's trust again. Main thread only;
// the store and the controller outlive it.
class AnywhereSettingsTab final : public QWidget {
    Q_OBJECT

public:
    AnywhereSettingsTab(SettingsStore& store, AnywhereController& anywhere, SettingsOpener opener,
                        QWidget* parent = nullptr);
    ~AnywhereSettingsTab() override;

    void change(const AnywhereSettings& changed);
    AnywhereSettingsView& view() const { return *m_view; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    SettingsStore& m_store;
    AnywhereController& m_anywhere;
    SettingsOpener m_opener;
    AnywhereSettingsView* m_view;
    Subscription m_subscription;
    Subscription m_anywhereSubscription;
};

} // namespace kestrune
