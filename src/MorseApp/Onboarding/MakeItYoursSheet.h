#pragma once

#include "MorseCore/AppSettings.h"

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QSlider;

namespace kestrune {

class FinishRow;
class Keycap;
class SegmentedPicker;

// The make-it-yours card of the welcome's last step: the machine's finish, the kind of key and
// the straight key's own key, and the tone's pitch, on a glass sheet. It shows the settings it is
// given and reports each choice through its actions; it stores nothing, and redraws in place
// from the settings handed back. Main thread only.
class MakeItYoursSheet final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const QString& id)> onFinish;
        std::function<void(bool paddles)> onPaddles;
        std::function<void(double hz)> onPitch;
        std::function<void()> onRecordKey;
    };

    static constexpr int width = 470;
    static constexpr int rowHeight = 36;
    static constexpr int rowPadding = 14;
    static constexpr int sliderWidth = 180;
    static constexpr int pitchWidth = 48;
    static constexpr qreal recordingOpacity = 0.7;

    MakeItYoursSheet(const AppSettings& settings, bool recording, Actions actions,
                     std::optional<QString> hoveredFinish = std::nullopt,
                     QWidget* parent = nullptr);

    void setSettings(const AppSettings& settings);
    void setRecording(bool recording);

    // The parts, for tests and the window's tests.
    FinishRow* finishRow() const { return m_finishes; }
    QPushButton* keyButton() const { return m_keyButton; }
    Keycap* keycap() const { return m_keycap; }
    SegmentedPicker* keyPicker() const { return m_picker; }
    QSlider* pitchSlider() const { return m_slider; }
    QLabel* pitchText() const { return m_pitch; }

    // What the keycap reads: "Press a key" while recording, else the straight key's name.
    static QString keyLabel(const AppSettings& settings, bool recording);
    // Where to change keys the desktop may take for itself (the paddles' Alt keys): said in the
    // welcome's bar while paddles are chosen.
    static QString paddlesHint(const KeyBinding& binding);

private:
    void refresh();

    AppSettings m_settings;
    bool m_recording;
    Actions m_actions;
    bool m_showing = false; // moving the controls to show the settings reports nothing
    FinishRow* m_finishes;
    QPushButton* m_keyButton;
    Keycap* m_keycap;
    SegmentedPicker* m_picker;
    QSlider* m_slider;
    QLabel* m_pitch;
};

} // namespace kestrune
