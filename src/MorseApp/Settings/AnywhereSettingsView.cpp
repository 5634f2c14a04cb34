/*
 * Lays out the Type Anywhere form and keeps its controls in step with one held Values record. New
 * values enter through setValues, which stores them and calls apply to write them to the controls.
 * A user's edit goes the other way: report copies the held settings, changes the copy and hands it
 * to onChange. The held record changes only when the owner answers with setValues, so an edit that
 * is refused disappears at the next apply.
 */
#include "MorseApp/Settings/AnywhereSettingsView.h"

#include "MorseApp/Instrument/KeyNames.h"
#include "MorseApp/Kit/AccentCheck.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Settings/FormSection.h"
#include "MorseApp/Settings/SwitchButton.h"
#include "MorseApp/TypeAnywhere/Views/AnywhereScene.h"
#include "MorseApp/TypeAnywhere/Views/PillLayout.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestrune {

// The verb has to agree with the number of keys: paddles named A and B give "A and B key Morse
// only in this window", a straight key named A gives "A keys Morse only in this window".
QString AnywhereSettingsView::keysFooter() const {
    const KeyBinding& binding = m_values.binding;
    const QString inWindow = m_values.paddles
                                 ? QStringLiteral("%1 and %2 key")
                                       .arg(m_keyName(binding.ditKey), m_keyName(binding.dahKey))
                                 : m_keyName(binding.straightKey) + QStringLiteral(" keys");
    return QStringLiteral(
               "Hold the key anywhere on your desktop to key Morse; each character is typed as "
               "you finish it. %1 Morse only in this window. If Right Alt types accents on your "
               "keyboard, choose Right Super or Right Control.")
        .arg(inWindow);
}

QString AnywhereSettingsView::soundFooter() {
    return QStringLiteral("Off by default, so a tone never surprises anyone while you write.");
}

QString AnywhereSettingsView::trayFooter() {
    return QStringLiteral(
        "The tray item stays while Type Anywhere is on, so you can always switch it off there.");
}

// Without a name function the names come from KeyNames. m_keyName must be set before the body
// runs, since the footer and the pickers already use it there.
AnywhereSettingsView::AnywhereSettingsView(std::function<QString(std::uint16_t)> keyName,
                                           QWidget* parent)
    : QWidget(parent)
    , m_keyName(keyName ? std::move(keyName)
                        : [](std::uint16_t code) { return KeyNames::name(code); }) {
    setFixedWidth(formWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Sections are 500 - 2 * 20 = 460 wide; apply measures the footnote at the same width.
    const int width = formWidth - 2 * margin;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(18);

    auto* keys = new FormSection(QString(), width, this);
    keys->header()->hide();
    auto* scene = new AnywhereScene(printedPill(QStringLiteral("SEE YOU")), keys->plate());
    auto* sceneBox = new QWidget(keys->plate());
    auto* sceneLine = new QHBoxLayout(sceneBox);
    sceneLine->setContentsMargins(FormSection::rowPadding, 4 + 6, FormSection::rowPadding, 4 + 6);
    sceneLine->addWidget(scene);
    // The cast is unchecked, so this relies on FormSection giving its plate a QVBoxLayout.
    static_cast<QVBoxLayout*>(keys->plate()->layout())->addWidget(sceneBox);
    m_enabled = new SwitchButton(QStringLiteral("Type Anywhere"));
    keys->addRow(QStringLiteral("Type Anywhere"), m_enabled);
    connect(m_enabled, &SwitchButton::toggled, this, [this](bool on) {
        report([on](AnywhereSettings& settings) { settings.enabled = on; });
    });
    m_straight = keyPicker(QStringLiteral("Key"));
    m_straightRow = keys->addRow(QStringLiteral("Key"), m_straight);
    m_dit = keyPicker(QStringLiteral("Dit"));
    m_ditRow = keys->addRow(QStringLiteral("Dit"), m_dit);
    m_dah = keyPicker(QStringLiteral("Dah"));
    m_dahRow = keys->addRow(QStringLiteral("Dah"), m_dah);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so apply can
    // set the pickers without blocking their signals. It also fires when the same key is picked
    // again, which reports an unchanged record.
    connect(m_straight, &QComboBox::activated, this, [this](int index) {
        const auto code = static_cast<std::uint16_t>(m_straight->itemData(index).toUInt());
        report([code](AnywhereSettings& settings) { settings.straightKey = code; });
    });
    connect(m_dit, &QComboBox::activated, this, [this](int index) {
        const auto code = static_cast<std::uint16_t>(m_dit->itemData(index).toUInt());
        report([code](AnywhereSettings& settings) { settings.ditKey = code; });
    });
    connect(m_dah, &QComboBox::activated, this, [this](int index) {
        const auto code = static_cast<std::uint16_t>(m_dah->itemData(index).toUInt());
        report([code](AnywhereSettings& settings) { settings.dahKey = code; });
    });
    keys->setFooter(keysFooter());
    // The keys section's footnote doubles as the place for the other edition's notice, so this
    // label is never without text.
    m_otherEdition = keys->footer();
    column->addWidget(keys);

    auto* sound = new FormSection(QString(), width, this);
    sound->header()->hide();
    m_sound = new SwitchButton(QStringLiteral("Sound"));
    sound->addRow(QStringLiteral("Sound"), m_sound);
    connect(m_sound, &SwitchButton::toggled, this,
            [this](bool on) { report([on](AnywhereSettings& settings) { settings.sound = on; }); });
    sound->setFooter(soundFooter());
    column->addWidget(sound);

    auto* tray = new FormSection(QString(), width, this);
    tray->header()->hide();
    m_tray = new SwitchButton(QStringLiteral("Show in Tray"));
    tray->addRow(QStringLiteral("Show in Tray"), m_tray);
    connect(m_tray, &SwitchButton::toggled, this, [this](bool on) {
        // The tray switch is stored in the field showInMenuBar.
        report([on](AnywhereSettings& settings) { settings.showInMenuBar = on; });
    });
    auto* access = new QWidget();
    auto* accessLine = new QHBoxLayout(access);
    accessLine->setContentsMargins(0, 0, 0, 0);
    accessLine->setSpacing(10);
    auto* state = new QHBoxLayout();
    state->setSpacing(5);
    m_accessMark = new AccentCheck(AccentCheckModel{.size = accessMarkSize}, access);
    state->addWidget(m_accessMark, 0, Qt::AlignVCenter);
    m_access = new QLabel(access);
    m_access->setFont(TypeScale::body());
    state->addWidget(m_access);
    accessLine->addLayout(state);
    m_openSettings = new QPushButton(QStringLiteral("Open System Settings"), access);
    m_openSettings->setFont(TypeScale::body());
    connect(m_openSettings, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a view with no handler ignores the click.
        if (onOpenSettings) {
            onOpenSettings();
        }
    });
    accessLine->addWidget(m_openSettings);
    tray->addRow(QStringLiteral("Accessibility"), access);
    tray->setFooter(trayFooter());
    column->addWidget(tray);
    column->addStretch();

    Values first;
    first.allowedKeys.assign(AnywhereSettings::modifierKeys.begin(),
                             AnywhereSettings::modifierKeys.end());
    // setValues returns early on an equal record. This difference from `first` makes sure apply
    // runs once, so the pickers are filled and the unused key rows hidden before the owner
    // supplies anything.
    m_values.trusted = true; // anything the first setValues replaces
    setValues(first);
}

// The picker starts empty; fill adds its keys when values are applied.
QComboBox* AnywhereSettingsView::keyPicker(const QString& name) {
    auto* picker = new QComboBox();
    picker->setAccessibleName(name);
    picker->setFont(TypeScale::body());
    return picker;
}

void AnywhereSettingsView::fill(QComboBox* picker, std::uint16_t selected) {
    // Only the number of items is compared, so the list is not rebuilt on every apply. A new list
    // of the same length would go unnoticed here, which is why setValues clears the pickers
    // whenever the keys change.
    if (picker->count() != static_cast<int>(m_values.allowedKeys.size())) {
        picker->clear();
        for (const std::uint16_t code : m_values.allowedKeys) {
            picker->addItem(m_keyName(code), QVariant::fromValue(static_cast<uint>(code)));
        }
    }
    // The code is wrapped as a uint, just as the items were, so that findData can match it. A code
    // that is not in the list gives -1, which leaves the picker with nothing selected.
    picker->setCurrentIndex(picker->findData(QVariant::fromValue(static_cast<uint>(selected))));
}

void AnywhereSettingsView::setValues(const Values& values) {
    if (values == m_values) {
        return;
    }
    // Compared before m_values is overwritten; afterwards the two lists would always be equal.
    const bool keysChanged = values.allowedKeys != m_values.allowedKeys;
    m_values = values;
    if (keysChanged) {
        m_straight->clear();
        m_dit->clear();
        m_dah->clear();
    }
    apply();
}

void AnywhereSettingsView::apply() {
    const Values& values = m_values;
    // Setting a switch from code would otherwise look like a user's edit and go through report,
    // which calls apply again. The blockers last until this method returns.
    const QSignalBlocker blockEnabled(m_enabled);
    const QSignalBlocker blockSound(m_sound);
    const QSignalBlocker blockTray(m_tray);
    const AnywhereSettings& settings = values.settings;
    m_enabled->setChecked(settings.enabled);
    fill(m_straight, settings.straightKey);
    fill(m_dit, settings.ditKey);
    fill(m_dah, settings.dahKey);
    // Either the straight key's row or the two paddle rows show, never both. The hidden pickers
    // are still filled, so they are right when the mode changes.
    m_straightRow->setVisible(!values.paddles);
    m_ditRow->setVisible(values.paddles);
    m_dahRow->setVisible(values.paddles);
    m_otherEdition->setText(values.otherEdition
                                ? *values.otherEdition + QStringLiteral("\n\n") + keysFooter()
                                : keysFooter());
    // The wrapped text's height depends on its length, so it is measured after each change of
    // text, when a notice may have come or gone.
    m_otherEdition->setFixedHeight(m_otherEdition->heightForWidth(formWidth - 2 * margin));
    m_sound->setChecked(settings.sound);
    // While Type Anywhere waits, is on or is paused the tray item stays.
    const bool forced = values.active.value_or(settings.enabled);
    // Forcing affects only what is shown. With showInMenuBar false and Type Anywhere active, the
    // switch appears on and disabled; once inactive, it shows off again. Because report copies the
    // held settings and not the controls, editing another field does not store the forced value.
    m_tray->setChecked(settings.showInMenuBar || forced);
    m_tray->setEnabled(!forced);
    m_accessMark->setVisible(values.trusted);
    m_access->setText(values.trusted ? QStringLiteral("Allowed") : QStringLiteral("Not allowed"));
    QPalette colours = m_access->palette();
    colours.setColor(QPalette::WindowText,
                     values.trusted ? Theme::label() : Theme::secondaryLabel());
    m_access->setPalette(colours);
    // Rows may have been hidden and the footnote resized, so the form is fitted to its contents
    // again.
    adjustSize();
}

void AnywhereSettingsView::report(const std::function<void(AnywhereSettings&)>& edit) {
    // Works on a copy because onChange may call setValues and replace m_values before it returns.
    AnywhereSettings changed = m_values.settings;
    edit(changed);
    if (onChange) {
        onChange(changed);
    }
    // An edit that was not taken shows the values the view holds again.
    apply();
}

} // namespace kestrune
