#pragma once

#include "MorseApp/Write/NumberBox.h"
#include "MorseApp/Write/WriteModel.h"
#include "MorseCore/Subscription.h"

#include <QWidget>

#include <optional>

class QButtonGroup;
class QLabel;
class QPushButton;

namespace kestrune {

class ComposeTextView;
class FinishRow;
class GlassSheet;
class InkButton;
class KeyHint;
class QuietButton;
class SettingsStore;
class WriteController;

// The speed and pitch steppers of Type mode. Told the new value of a step; shows what it is
// given. Main thread only.
class SendSettings final : public QWidget {
    Q_OBJECT

public:
    explicit SendSettings(QWidget* parent = nullptr);

    std::function<void(const MorseTiming&)> onSpeed;
    std::function<void(double)> onPitch;

    void setModel(const MorseTiming& speed, double pitch);
    NumberBox* speedBox() const { return m_speed; }
    NumberBox* pitchBox() const { return m_pitch; }

private:
    NumberBox* m_speed;
    NumberBox* m_pitch;
    MorseTiming m_timing;
};

// The Write place's panel under the machine: the mode switch and the message's actions, the
// message sheet with the compose field and the code line, and a bar with the key hint (Key mode)
// or the send settings and the Send button (Type mode), the finishes in both. Follows the
// controller's model and the settings in place and registers its field with the controller.
// Main thread only; the controller and the store outlive it.
class WritePanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int chipsWidth = 248;
    static constexpr int rowHeight = 28;
    static constexpr qreal sheetRadius = 14;
    static constexpr qreal codeTracking = 6.4;

    WritePanel(WriteController& controller, SettingsStore& store, QWidget* parent = nullptr);
    ~WritePanel() override;

    ComposeTextView* field() const { return m_field; }
    QPushButton* modeButton(WriteMode mode) const;
    QuietButton* clearButton() const { return m_clear; }
    QuietButton* copyTextButton() const { return m_copyText; }
    QuietButton* copyMorseButton() const { return m_copyMorse; }
    QuietButton* saveButton() const { return m_save; }
    QuietButton* shareButton() const { return m_share; }
    InkButton* sendButton() const { return m_send; }
    KeyHint* hint() const { return m_hint; }
    SendSettings* sendSettings() const { return m_sendSettings; }
    FinishRow* finishes() const { return m_finishes; }
    // The code being keyed, or "Switched to Type".
    QLabel* statusLine() const { return m_status; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showModel(const WriteModel& model);
    void showField(const WriteModel& model);
    void showPasteNote(bool shown);
    void fitPasteNote();

    WriteController& m_controller;
    SettingsStore& m_store;
    QButtonGroup* m_modes = nullptr;
    QuietButton* m_clear = nullptr;
    QuietButton* m_copyText = nullptr;
    QuietButton* m_copyMorse = nullptr;
    QuietButton* m_save = nullptr;
    QuietButton* m_share = nullptr;
    GlassSheet* m_sheet = nullptr;
    ComposeTextView* m_field = nullptr;
    QLabel* m_status = nullptr;
    KeyHint* m_hint = nullptr;
    SendSettings* m_sendSettings = nullptr;
    FinishRow* m_finishes = nullptr;
    InkButton* m_send = nullptr;
    QWidget* m_empty = nullptr;
    QString m_shownText;
    bool m_pasteNote = false;
    // The panel height from which the sheet holds the paste note with the chips shown, while
    // they give it their row; none while they show.
    std::optional<int> m_chipsBackAt;
    int m_chipsGaveAtWidth = 0;
    Subscription m_model;
    Subscription m_settings;
};

} // namespace kestrune
