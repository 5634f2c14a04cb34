/*
 * Builds the settings form and keeps it in step with the store. Data runs in a circle: a control's
 * callback passes an edit to change(), the store applies it, and the subscription brings the
 * resulting record to refresh(), which sets the controls. Callbacks therefore do not update other
 * controls themselves. The constructor creates the controls first and subscribes last, and
 * refresh() silences Qt controls while setting them so that showing a record does not write it
 * back.
 */
#include "MorseApp/Settings/SettingsView.h"

#include "MorseWidgets/Theme.h"
#include "MorseApp/Settings/FormSection.h"
#include "MorseWidgets/SegmentedPicker.h"
#include "MorseApp/Settings/UpdatesSection.h"
#include "MorseApp/Settings/SettingsBindings.h"
#include "MorseApp/Settings/SettingsSymbols.h"
#include "MorseApp/Settings/SliderRow.h"
#include "MorseApp/Settings/SwitchButton.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseCore/Numbers.h"
#include "MorseMachine/Finish.h"
#include "MorseMachine/FinishSwatchImage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace kestrune {

namespace {

// The volume slider counts in thousandths.
constexpr int volumeSteps = 1000;

QLabel* speakerLabel(int waves, QWidget* parent) {
    auto* label = new QLabel(parent);
    const qreal high = SettingsView::speakerSize;
    // The ratios match the widths speaker() needs for no waves and for three; the 2 extra points
    // leave room for the strokes.
    const QSizeF size(high * (waves == 0 ? 0.7 : 1.5) + 2, high);
    label->setPixmap(SettingsSymbols::pixmap(
        [waves](QPainter& painter, const QRectF& box) {
            SettingsSymbols::speaker(painter, box, waves);
        },
        size, Theme::secondaryLabel(), label->devicePixelRatioF()));
    // Decoration: the slider carries the name.
    label->setAccessibleName(QString());
    return label;
}

QString wpmText(double wpm) {
    return Numbers::wholeText(wpm) + QStringLiteral(" WPM");
}

} // namespace

QString SettingsView::straightFooter() {
    return QStringLiteral("Hold the key to send: a short press is a dit, a longer one a dah. You "
                          "can also press the knob on the machine.");
}

QString SettingsView::paddlesFooter() {
    return QStringLiteral("One key sends dits and the other dahs, timed for you at your speed. "
                          "Hold both to alternate. In mode B a squeeze adds one more element "
                          "after you let go.");
}

QString SettingsView::speedFooter() {
    return QStringLiteral("The machine sends and the paddles key at this speed. With Farnsworth "
                          "spacing each character keeps its speed and the gaps grow, so you have "
                          "time to think. With the straight key, you set the pace.");
}

SettingsView::SettingsView(SettingsStore& store, KeyRecorder& recorder,
                           RecorderButton::KeyNamer names, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_recorder(recorder) {
    setFixedWidth(formWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const int width = formWidth - 2 * margin;
    // Read here only for the recorder buttons' first key codes; the other controls get their
    // values in refresh().
    const AppSettings& current = m_store.settings();

    // Keying.
    m_keying = new FormSection(QStringLiteral("Keying"), width, this);
    m_keyType = new SegmentedPicker(QStringLiteral("Key"),
                                    {QStringLiteral("Straight key"), QStringLiteral("Paddles")});
    // Index 1 means paddles, so the order of the titles above must agree with this test and with
    // setSelected() in refresh().
    m_keyType->onChoose = [this](int index) { choose(index == 1, m_lastIambic); };
    m_keying->addRow(QStringLiteral("Key"), m_keyType);
    const KeyBinding& binding = current.binding;
    m_straightKey =
        new RecorderButton(m_recorder, KeyRecorder::Role::straight, binding.straightKey, names);
    m_straightRow = m_keying->addRow(QStringLiteral("Straight key"), m_straightKey);
    m_iambic = new SegmentedPicker(QStringLiteral("Iambic mode"),
                                   {QStringLiteral("A"), QStringLiteral("B")});
    m_iambic->onChoose = [this](int index) {
        // The mode is remembered as well as stored, because the straight key's keying does not
        // carry it. After choosing B here, switching to the straight key and back to paddles gives
        // B again.
        m_lastIambic = index == 1 ? IambicMode::b : IambicMode::a;
        change([mode = m_lastIambic](AppSettings& s) {
            s.instrument.keying = KeyingMode::makePaddles(mode);
        });
    };
    m_iambicRow = m_keying->addRow(QStringLiteral("Iambic mode"), m_iambic);
    m_ditKey = new RecorderButton(m_recorder, KeyRecorder::Role::dit, binding.ditKey, names);
    m_ditRow = m_keying->addRow(QStringLiteral("Dit paddle"), m_ditKey);
    m_dahKey = new RecorderButton(m_recorder, KeyRecorder::Role::dah, binding.dahKey, names);
    m_dahRow = m_keying->addRow(QStringLiteral("Dah paddle"), m_dahKey);

    // Speed.
    auto* speed = new FormSection(QStringLiteral("Speed"), width, this);
    m_speed = new SliderRow(QStringLiteral("Speed"), AppSettings::minWPM, AppSettings::maxWPM, 1);
    m_speed->onValue = [this](double value) {
        // The edit computes from the timing in the record it is handed, not from one captured when
        // the form was built, so an effective speed set since then is taken into account.
        change([value](AppSettings& s) {
            s.instrument.timing = SettingsBindings::speed(s.instrument.timing, value);
        });
    };
    speed->addRow(QStringLiteral("Speed"), m_speed);
    m_farnsworth = new SwitchButton(QStringLiteral("Farnsworth spacing"));
    // clicked comes from the user's action and not from setChecked(), so refresh() cannot trigger
    // this edit.
    connect(m_farnsworth, &QAbstractButton::clicked, this, [this](bool on) {
        change([on](AppSettings& s) {
            s.instrument.timing = SettingsBindings::farnsworth(s.instrument.timing, on);
        });
    });
    speed->addRow(QStringLiteral("Farnsworth spacing"), m_farnsworth);
    // This range is only a start: refresh() narrows the top to suit the current speed.
    m_effective = new SliderRow(QStringLiteral("Effective speed"), SettingsBindings::minEffective,
                                AppSettings::maxWPM, 1);
    m_effective->onValue = [this](double value) {
        change([value](AppSettings& s) {
            s.instrument.timing = SettingsBindings::effective(s.instrument.timing, value);
        });
    };
    m_effectiveRow = speed->addRow(QStringLiteral("Effective speed"), m_effective);
    speed->setFooter(speedFooter());

    // Sound.
    auto* sound = new FormSection(QStringLiteral("Sound"), width, this);
    m_pitch = new SliderRow(QStringLiteral("Pitch"), SoundSettings::minPitch,
                            SoundSettings::maxPitch, pitchStep);
    m_pitch->onValue = [this](double value) {
        change([value](AppSettings& s) { s.sound.setPitch(value); });
    };
    sound->addRow(QStringLiteral("Pitch"), m_pitch);
    // addRow() takes a single control, so the slider and its two pictures share a container. The
    // row's label is then the buddy of the container, which is why the slider gets its own
    // accessible name.
    auto* volume = new QWidget;
    auto* volumeLine = new QHBoxLayout(volume);
    volumeLine->setContentsMargins(0, 0, 0, 0);
    volumeLine->setSpacing(8);
    m_volume = new QSlider(Qt::Horizontal, volume);
    m_volume->setAccessibleName(QStringLiteral("Volume"));
    m_volume->setRange(0, volumeSteps);
    // An arrow key moves the volume by 50 steps, or 5%, and a page step by 200, or 20%.
    m_volume->setSingleStep(volumeSteps / 20);
    m_volume->setPageStep(volumeSteps / 5);
    m_volume->setFixedWidth(volumeWidth);
    m_volume->setFocusPolicy(Qt::StrongFocus);
    connect(m_volume, &QSlider::valueChanged, this, [this](int steps) {
        // The cast avoids integer division, which would give 0 for each step below 1000: 500 steps
        // become 0.5.
        const double value = SettingsBindings::volume(static_cast<double>(steps) / volumeSteps);
        change([value](AppSettings& s) { s.sound.setVolume(value); });
    });
    volumeLine->addWidget(speakerLabel(0, volume), 0, Qt::AlignVCenter);
    volumeLine->addWidget(m_volume, 0, Qt::AlignVCenter);
    volumeLine->addWidget(speakerLabel(3, volume), 0, Qt::AlignVCenter);
    m_volumeRow = sound->addRow(QStringLiteral("Volume"), volume);
    m_mute = new SwitchButton(QStringLiteral("Mute"));
    connect(m_mute, &QAbstractButton::clicked, this,
            [this](bool on) { change([on](AppSettings& s) { s.sound.setMuted(on); }); });
    sound->addRow(QStringLiteral("Mute"), m_mute);

    // Finish.
    auto* finish = new FormSection(QStringLiteral("Finish"), width, this);
    m_finish = new QComboBox;
    m_finish->setAccessibleName(QStringLiteral("Finish"));
    m_finish->setIconSize(QSize(swatchSide, swatchSide));
    m_finish->setFont(TypeScale::body());
    FinishSwatchImage swatches;
    // Each item carries the finish's id as its data. Choosing and refreshing both go by that id,
    // so the order of the list and the displayed names can change without affecting stored
    // settings.
    for (const Finish& each : Finish::all()) {
        QIcon swatch;
        for (const double ratio : {1.0, 2.0}) {
            QPixmap picture = QPixmap::fromImage(swatches.image(each, swatchSide, ratio));
            // Tells QIcon which screen density the picture is for; without it the 2× picture would
            // count as a larger one at 1×.
            picture.setDevicePixelRatio(ratio);
            swatch.addPixmap(picture);
        }
        m_finish->addItem(swatch, each.name, each.id);
        m_finish->setItemData(m_finish->count() - 1, each.name, Qt::AccessibleTextRole);
    }
    // activated is sent when the user picks an item, not when refresh() sets the index.
    connect(m_finish, &QComboBox::activated, this, [this](int index) {
        const QString id = m_finish->itemData(index).toString();
        if (!id.isEmpty()) {
            chooseFinish(id);
        }
    });
    finish->addRow(QStringLiteral("Finish"), m_finish);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(sectionGap);
    // The order of this list is the order on screen, whatever the order of creation above.
    for (FormSection* section : {m_keying, speed, sound, finish}) {
        column->addWidget(section);
    }

    // Must stay last: refresh() uses the controls, rows and sections made above, so they have to
    // exist before a callback can arrive.
    m_settings = m_store.subscribe([this](const AppSettings& settings) { refresh(settings); });
}

// The section is added at most once; later calls do nothing, even with another model. The view has
// a fixed size policy, so adjustSize() is needed to make room for the new section.
void SettingsView::showUpdates(UpdatesModel& model) {
    if (m_updates) {
        return;
    }
    m_updates = new LiveUpdatesSection(model, formWidth - 2 * margin, this);
    layout()->addWidget(m_updates);
    adjustSize();
}

SettingsView::~SettingsView() {
    // Ends the subscription while the controls still exist. The base class deletes them
    // afterwards, and refresh() reaches them through plain pointers.
    m_settings.reset();
}

RecorderButton* SettingsView::recorderButton(KeyRecorder::Role role) const {
    // Without a default case, a compiler can warn when a new role is not handled; the return below
    // covers values outside the enumeration.
    switch (role) {
    case KeyRecorder::Role::straight:
        return m_straightKey;
    case KeyRecorder::Role::dit:
        return m_ditKey;
    case KeyRecorder::Role::dah:
        return m_dahKey;
    }
    return nullptr;
}

// The one way from the controls to the store. Edits change only the fields they name, so the rest
// of the record is kept.
void SettingsView::change(const std::function<void(AppSettings&)>& edit) {
    m_store.modify(edit);
}

void SettingsView::choose(bool paddles, IambicMode iambic) {
    // A capture in progress is cancelled first, since switching the key type hides the row whose
    // button may be showing it.
    m_recorder.setRecording(std::nullopt);
    const KeyingMode keying = SettingsBindings::keying(paddles, iambic);
    change([keying](AppSettings& s) { s.instrument.keying = keying; });
}

void SettingsView::chooseFinish(const QString& id) {
    // The edit refers to id rather than copying it, so it depends on modify() running it before
    // returning.
    change([&id](AppSettings& s) { s.finish = id; });
}

// Sets the controls from the record alone, apart from the remembered iambic mode, so it can run at
// any time and repeatedly. New controls need a line here, or they will not follow changes made
// elsewhere.
void SettingsView::refresh(const AppSettings& settings) {
    const bool paddles = SettingsBindings::isPaddles(settings);
    m_keyType->setSelected(paddles ? 1 : 0);
    m_straightRow->setVisible(!paddles);
    m_iambicRow->setVisible(paddles);
    m_ditRow->setVisible(paddles);
    m_dahRow->setVisible(paddles);
    // With the straight key this picker is hidden but still set to the remembered mode, so it is
    // right when paddles return.
    m_iambic->setSelected(SettingsBindings::iambic(settings, m_lastIambic) == IambicMode::b ? 1
                                                                                            : 0);
    m_straightKey->setKeyCode(settings.binding.straightKey);
    m_ditKey->setKeyCode(settings.binding.ditKey);
    m_dahKey->setKeyCode(settings.binding.dahKey);
    m_keying->setFooter(paddles ? paddlesFooter() : straightFooter());

    // Timing out of range is brought into range for display only; the record itself changes when
    // the user next moves a timing control.
    const MorseTiming timing = SettingsBindings::shown(settings.instrument.timing);
    m_speed->display(timing.wpm, wpmText(timing.wpm));
    {
        const QSignalBlocker quiet(m_farnsworth);
        m_farnsworth->setChecked(timing.effectiveWPM.has_value());
    }
    m_farnsworth->setEnabled(SettingsBindings::farnsworthEnabled(timing));
    m_effectiveRow->setVisible(timing.effectiveWPM.has_value());
    // The range is set before the value, so that the value is shown against this speed's limits:
    // at speed 12 the top is 11. Without an effective speed the row is hidden and the value is the
    // speed itself.
    const SettingsBindings::Range range = SettingsBindings::effectiveRange(timing);
    m_effective->setRange(range.lower, range.upper);
    const double effective = SettingsBindings::effective(timing);
    m_effective->display(effective, wpmText(effective));

    const SoundSettings& sound = settings.sound;
    m_pitch->display(sound.pitch(), Numbers::wholeText(sound.pitch()) + QStringLiteral(" Hz"));
    {
        // Without the blocker, setValue() would emit valueChanged and store the volume rounded to
        // thousandths: 0.3336 would become 334 steps and come back as 0.334.
        const QSignalBlocker quiet(m_volume);
        m_volume->setValue(static_cast<int>(std::lround(sound.volume() * volumeSteps)));
    }
    m_volumeRow->setEnabled(!sound.muted());
    {
        const QSignalBlocker quiet(m_mute);
        m_mute->setChecked(sound.muted());
    }
    {
        const QSignalBlocker quiet(m_finish);
        // findData() gives -1 for an id that is not in the list, which leaves the box with no
        // selection and the stored id unchanged.
        m_finish->setCurrentIndex(m_finish->findData(settings.finish));
    }
}

} // namespace kestrune
