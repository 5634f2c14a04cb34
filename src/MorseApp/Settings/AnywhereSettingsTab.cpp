/*
 * Connects the Type Anywhere form to the settings store and the controller. State flows one way
 * through refresh, which gathers both sources into one Values record for the view, and edits flow
 * back through change, which picks the controller or the store. The view never writes to either
 * itself.
 */
#include "MorseApp/Settings/AnywhereSettingsTab.h"

#include "MorseApp/Settings/AnywhereSettingsView.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/TypeAnywhere/AnywhereController.h"
#include "MorseApp/TypeAnywhere/Views/AnywherePermissionWindow.h"

#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

AnywhereSettingsTab::AnywhereSettingsTab(SettingsStore& store, AnywhereController& anywhere,
                                         SettingsOpener opener, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_anywhere(anywhere)
    , m_opener(std::move(opener))
    , m_view(new AnywhereSettingsView({}, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_view->onChange = [this](const AnywhereSettings& changed) { change(changed); };
    m_view->onOpenSettings = [this] { tellInstructions(m_opener.openAccessibility()); };
    // Both subscriptions are members, so they are destroyed before QWidget's destructor deletes
    // the view that refresh writes to.
    m_subscription = m_store.subscribe([this](const AppSettings&) { refresh(); });
    m_anywhereSubscription =
        anywhere.model().subscribe([this](const AnywhereModel&) { refresh(); });
}

AnywhereSettingsTab::~AnywhereSettingsTab() = default;

void AnywhereSettingsTab::refresh() {
    AnywhereSettingsView::Values values;
    const AppSettings& settings = m_store.settings();
    values.settings = settings.anywhere;
    values.paddles = settings.instrument.keying.kind != KeyingMode::Kind::straight;
    values.binding = settings.binding;
    values.allowedKeys.assign(AnywhereSettings::modifierKeys.begin(),
                              AnywhereSettings::modifierKeys.end());
    // Granted access still shows as not allowed when the key tap failed.
    values.trusted = m_anywhere.trusted() && !m_anywhere.tapFailed();
    const AnywhereState state = m_anywhere.state();
    // Always set here, so the view never falls back on the enabled flag.
    values.active = state == AnywhereState::needsAccess || state == AnywhereState::on ||
                    state == AnywhereState::paused;
    values.otherEdition = m_anywhere.otherEditionLine();
    m_view->setValues(values);
}

void AnywhereSettingsTab::change(const AnywhereSettings& changed) {
    const auto& allowed = AnywhereSettings::modifierKeys;
    const auto isAllowed = [&](std::uint16_t code) {
        return std::find(allowed.begin(), allowed.end(), code) != allowed.end();
    };
    // One key outside the modifier list rejects the whole record, and the view then shows its held
    // values again.
    if (!isAllowed(changed.straightKey) || !isAllowed(changed.ditKey) ||
        !isAllowed(changed.dahKey)) {
        return;
    }
    // A changed switch is applied alone and the record's other fields are dropped. The view
    // changes one field per report, so its edits lose nothing.
    if (changed.enabled != m_store.settings().anywhere.enabled) {
        m_anywhere.setEnabled(changed.enabled);
        // A refused switch (the other edition runs) shows the stored flag again.
        refresh();
        return;
    }
    m_store.modify([&changed](AppSettings& settings) { settings.anywhere = changed; });
}

void AnywhereSettingsTab::showEvent(QShowEvent* event) {
    // Must come before refresh, which reads the trust this call updates.
    m_anywhere.refreshTrust();
    refresh();
    QWidget::showEvent(event);
}

} // namespace kestrune
