#pragma once

#include "MorseCore/AnywhereSettings.h"
#include "MorseCore/KeyBinding.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace kestrune {

class AccentCheck;
class FormSection;
class SwitchButton;

// The Type Anywhere tab's form, from plain values: the switch, the key pickers, the sound and
// tray switches and whether the session lets Type Anywhere in. Every edit is reported as a whole
// new record; the view shows what it is given next. Main thread only.
class AnywhereSettingsView final : public QWidget {
    Q_OBJECT

public:
    struct Values {
        AnywhereSettings settings;
        bool paddles = false;
        // The keys that key Morse in the application's own window.
        KeyBinding binding;
        std::vector<std::uint16_t> allowedKeys;
        bool trusted = false;
        // Type Anywhere waits for access, is on or is paused; none when not known.
        std::optional<bool> active;
        std::optional<QString> otherEdition;
        friend bool operator==(const Values&, const Values&) = default;
    };

    static constexpr int formWidth = 500;
    static constexpr int margin = 20;
    static constexpr double accessMarkSize = 12; // points

    // The keys section's footnote, naming the keys bound in the window: the straight key, or
    // the two paddles.
    QString keysFooter() const;
    static QString soundFooter();
    static QString trayFooter();

    explicit AnywhereSettingsView(std::function<QString(std::uint16_t)> keyName = {},
                                  QWidget* parent = nullptr);

    std::function<void(const AnywhereSettings&)> onChange;
    std::function<void()> onOpenSettings;

    // Updates the controls in place; the same values change nothing.
    void setValues(const Values& values);
    const Values& values() const { return m_values; }

    SwitchButton* enabledSwitch() const { return m_enabled; }
    SwitchButton* soundSwitch() const { return m_sound; }
    SwitchButton* traySwitch() const { return m_tray; }
    QComboBox* straightPicker() const { return m_straight; }
    QComboBox* ditPicker() const { return m_dit; }
    QComboBox* dahPicker() const { return m_dah; }
    QWidget* straightRow() const { return m_straightRow; }
    QWidget* ditRow() const { return m_ditRow; }
    QWidget* dahRow() const { return m_dahRow; }
    QLabel* accessLabel() const { return m_access; }
    AccentCheck* accessMark() const { return m_accessMark; }
    QLabel* otherEditionLabel() const { return m_otherEdition; }
    QPushButton* openSettingsButton() const { return m_openSettings; }

private:
    QComboBox* keyPicker(const QString& name);
    void fill(QComboBox* picker, std::uint16_t selected);
    void apply();
    void report(const std::function<void(AnywhereSettings&)>& edit);

    std::function<QString(std::uint16_t)> m_keyName;
    Values m_values;
    SwitchButton* m_enabled = nullptr;
    QComboBox* m_straight = nullptr;
    QComboBox* m_dit = nullptr;
    QComboBox* m_dah = nullptr;
    QWidget* m_straightRow = nullptr;
    QWidget* m_ditRow = nullptr;
    QWidget* m_dahRow = nullptr;
    QLabel* m_otherEdition = nullptr;
    SwitchButton* m_sound = nullptr;
    SwitchButton* m_tray = nullptr;
    AccentCheck* m_accessMark = nullptr;
    QLabel* m_access = nullptr;
    QPushButton* m_openSettings = nullptr;
};

} // namespace kestrune
