#pragma once

#include "MorseApp/Instrument/Views/KeyRecorder.h"
#include "MorseApp/Settings/RecorderButton.h"
#include "MorseCore/AppSettings.h"
#include "MorseCore/Subscription.h"

#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QSlider;

namespace kestrune {

class FormSection;
class SegmentedPicker;
class LiveUpdatesSection;
class SettingsStore;
class SliderRow;
class UpdatesModel;
class SwitchButton;

// The General settings: a grouped form, 500 points wide and as high as its content, with the
// sections Keying, Speed, Sound and Finish. Every control shows the store's current record and
// follows each record the store publishes, whoever changed it; every change the user makes goes
// through the store at once, so the instrument, the sound and the machine follow it and the file
// is written shortly after. Showing a record never writes one. Keys are captured through the
// shared recorder; the key input stores them. Main thread only; the store and the recorder
// outlive the view.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int formWidth = 500; // points
    static constexpr int margin = 20;
    static constexpr int sectionGap = 20;
    static constexpr int volumeWidth = 244;
    static constexpr int speakerSize = 11; // points high
    static constexpr int swatchSide = 14;
    // The pitch slider's steps, in Hz.
    static constexpr double pitchStep = 10;

    static QString straightFooter();
    static QString paddlesFooter();
    static QString speedFooter();

    // Without a namer, keys are named by the current keyboard layout.
    SettingsView(SettingsStore& store, KeyRecorder& recorder, RecorderButton::KeyNamer names = {},
                 QWidget* parent = nullptr);
    ~SettingsView() override;

    // Ends any key capture, then stores paddles with `iambic`, or the straight key.
    void choose(bool paddles, IambicMode iambic);
    // Stores the finish.
    void chooseFinish(const QString& id);
    // Adds the updates section as the last one, for a copy that updates itself.
    void showUpdates(UpdatesModel& model);
    LiveUpdatesSection* updates() const { return m_updates; }

    // The mode that switching to paddles uses: mode A until the user picks one in the iambic
    // picker, then the last one picked.
    IambicMode lastIambic() const { return m_lastIambic; }

    SegmentedPicker* keyType() const { return m_keyType; }
    SegmentedPicker* iambic() const { return m_iambic; }
    RecorderButton* recorderButton(KeyRecorder::Role role) const;
    QWidget* straightRow() const { return m_straightRow; }
    QWidget* iambicRow() const { return m_iambicRow; }
    QWidget* ditRow() const { return m_ditRow; }
    QWidget* dahRow() const { return m_dahRow; }
    FormSection* keyingSection() const { return m_keying; }
    SliderRow* speed() const { return m_speed; }
    SwitchButton* farnsworth() const { return m_farnsworth; }
    SliderRow* effective() const { return m_effective; }
    QWidget* effectiveRow() const { return m_effectiveRow; }
    SliderRow* pitch() const { return m_pitch; }
    QSlider* volume() const { return m_volume; }
    QWidget* volumeRow() const { return m_volumeRow; }
    SwitchButton* mute() const { return m_mute; }
    QComboBox* finish() const { return m_finish; }

private:
    void refresh(const AppSettings& settings);
    void change(const std::function<void(AppSettings&)>& edit);

    SettingsStore& m_store;
    KeyRecorder& m_recorder;
    IambicMode m_lastIambic = IambicMode::a;

    FormSection* m_keying = nullptr;
    SegmentedPicker* m_keyType = nullptr;
    SegmentedPicker* m_iambic = nullptr;
    RecorderButton* m_straightKey = nullptr;
    RecorderButton* m_ditKey = nullptr;
    RecorderButton* m_dahKey = nullptr;
    QWidget* m_straightRow = nullptr;
    QWidget* m_iambicRow = nullptr;
    QWidget* m_ditRow = nullptr;
    QWidget* m_dahRow = nullptr;
    SliderRow* m_speed = nullptr;
    SwitchButton* m_farnsworth = nullptr;
    SliderRow* m_effective = nullptr;
    QWidget* m_effectiveRow = nullptr;
    SliderRow* m_pitch = nullptr;
    QSlider* m_volume = nullptr;
    QWidget* m_volumeRow = nullptr;
    SwitchButton* m_mute = nullptr;
    QComboBox* m_finish = nullptr;
    LiveUpdatesSection* m_updates = nullptr;
    Subscription m_settings;
};

} // namespace kestrune
