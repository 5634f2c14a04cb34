/*
 * Builds a card with rows for the finish, the key and the tone, and keeps its controls in step
 * with a copy of the settings. A choice goes out through an action and leaves that copy as it was;
 * the new state comes back through setSettings or setRecording, which store it and call refresh.
 * Because refresh moves the controls itself, m_showing is raised meanwhile, so that the picker and
 * the slider do not report those moves as choices.
 */
#include "MorseApp/Onboarding/MakeItYoursSheet.h"

#include "MorseApp/Instrument/KeyNames.h"
#include "MorseApp/Kit/Copy.h"
#include "MorseApp/Kit/FinishChip.h"
#include "MorseApp/Kit/FinishRow.h"
#include "MorseWidgets/FocusRing.h"
#include "MorseApp/Kit/GlassSheet.h"
#include "MorseWidgets/Keycap.h"
#include "MorseApp/Kit/ReturnKey.h"
#include "MorseWidgets/SegmentedPicker.h"
#include "MorseWidgets/Theme.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace kestrune {

namespace {

// The label is returned without a parent; the layout it is added to gives it one, and with that an
// owner.
QLabel* text(const QString& words, const QFont& font, const QColor& color) {
    auto* label = new QLabel(words);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The stretch takes the spare width and pushes the control to the right edge, while the fixed
// spacing keeps at least 12 between it and the title. Adding the control hands its ownership to
// the row.
QWidget* row(const QString& title, QWidget* control) {
    auto* line = new QWidget;
    line->setFixedHeight(MakeItYoursSheet::rowHeight);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(MakeItYoursSheet::rowPadding, 0, MakeItYoursSheet::rowPadding, 0);
    layout->setSpacing(0);
    layout->addWidget(text(title, TypeScale::body(), Theme::label()));
    layout->addSpacing(12);
    layout->addStretch();
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return line;
}

// The line is inset on the left only, so it starts level with the row titles and runs to the right
// edge. The holder is there to carry that margin.
QWidget* divider() {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(MakeItYoursSheet::rowPadding, 0, 0, 0);
    auto* line = new QFrame;
    line->setFixedHeight(1);
    // A plain QFrame has no frame to draw; the filled background in the hairline colour is the
    // line.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::hairline());
    line->setPalette(palette);
    layout->addWidget(line);
    holder->setFixedHeight(1);
    return holder;
}

// The keycap as a button: Tab reaches it (a click gives it no focus, so Space keys after it),
// Space or Return starts recording, and the focus ring goes round the cap.
class KeyButton final : public QPushButton {
public:
    // Around the cap, where the ring is drawn.
    static constexpr int ringRoom = 3;

    KeyButton() { setFocusPolicy(Qt::TabFocus); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Whatever ReturnKey::clicks() does not take goes on to the button, whose own handling
        // makes Space click.
        if (!ReturnKey::clicks(*this, *event)) {
            QPushButton::keyPressEvent(event);
        }
    }

    // The base painting is left out, so no button face appears behind the cap, which is a child
    // and paints itself. The ring's radius is the cap's plus ringRoom, so the two curves stay
    // parallel.
    void paintEvent(QPaintEvent*) override {
        if (hasFocus()) {
            QPainter painter(this);
            FocusRing::paint(painter, QRectF(rect()), Keycap::cornerRadius + ringRoom);
        }
    }
};

} // namespace

QString MakeItYoursSheet::keyLabel(const AppSettings& settings, bool recording) {
    return recording ? QStringLiteral("Press a key") : KeyNames::name(settings.binding.straightKey);
}

QString MakeItYoursSheet::paddlesHint(const KeyBinding& binding) {
    // The two names go in with one arg() call, so a "%" sequence inside the first name would not
    // be filled in by the second.
    return QStringLiteral("The paddles are %1 and %2. If the desktop takes them, record other keys "
                          "in Settings.")
        .arg(KeyNames::name(binding.ditKey), KeyNames::name(binding.dahKey));
}

MakeItYoursSheet::MakeItYoursSheet(const AppSettings& settings, bool recording, Actions actions,
                                   std::optional<QString> hoveredFinish, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_recording(recording)
    , m_actions(std::move(actions)) {
    auto* sheet = new GlassSheet(14);
    // The sheet's widget also holds its shadow, so the side margins are added to keep the card
    // itself at 470.
    sheet->setFixedWidth(width + GlassSheet::shadowMargins.left() +
                         GlassSheet::shadowMargins.right());
    auto* rows = new QVBoxLayout(sheet);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    // Each action may be left empty, so the callbacks test theirs before calling it.
    m_finishes = new FinishRow(settings.finish, [this](const QString& id) {
        if (m_actions.onFinish) {
            m_actions.onFinish(id);
        }
    });
    if (hoveredFinish) {
        // The row keeps its own hover: it starts at the one asked for as if the pointer entered.
        for (FinishChip* chip : m_finishes->chips()) {
            if (chip->finish().id == *hoveredFinish) {
                QEvent enter(QEvent::Enter);
                QCoreApplication::sendEvent(chip, &enter);
            }
        }
    }
    rows->addWidget(row(QStringLiteral("Finish"), m_finishes));
    rows->addWidget(divider());

    auto* keys = new QWidget;
    auto* keysLayout = new QHBoxLayout(keys);
    keysLayout->setContentsMargins(0, 0, 0, 0);
    keysLayout->setSpacing(10);
    m_keyButton = new KeyButton;
    m_keyButton->setToolTip(QStringLiteral("Click, then press the key to use"));
    m_keyButton->setAccessibleDescription(QStringLiteral("Click, then press the key to use"));
    m_keycap = new Keycap(keyLabel(settings, recording), m_keyButton);
    // Without this the cap would take the clicks meant for the button beneath it.
    m_keycap->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Installed once, with refresh() changing only its opacity. refresh() casts the cap's effect
    // to this type without a check, so another kind of effect must not replace it.
    m_keycap->setGraphicsEffect(new QGraphicsOpacityEffect(m_keycap));
    auto* capLayout = new QHBoxLayout(m_keyButton);
    capLayout->setContentsMargins(KeyButton::ringRoom, KeyButton::ringRoom, KeyButton::ringRoom,
                                  KeyButton::ringRoom);
    capLayout->addWidget(m_keycap);
    connect(m_keyButton, &QPushButton::clicked, this, [this] {
        if (m_actions.onRecordKey) {
            m_actions.onRecordKey();
        }
    });
    m_picker = new SegmentedPicker(QStringLiteral("Key"),
                                   {QStringLiteral("Straight key"), QStringLiteral("Paddles")});
    // The index follows the order of the labels above: 0 is the straight key, 1 the paddles.
    // refresh() uses the same numbers.
    m_picker->onChoose = [this](int index) {
        if (!m_showing && m_actions.onPaddles) {
            m_actions.onPaddles(index == 1);
        }
    };
    keysLayout->addWidget(m_keyButton);
    keysLayout->addWidget(m_picker);
    rows->addWidget(row(QStringLiteral("Your key"), keys));
    rows->addWidget(divider());

    auto* tone = new QWidget;
    auto* toneLayout = new QHBoxLayout(tone);
    toneLayout->setContentsMargins(0, 0, 0, 0);
    toneLayout->setSpacing(8);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setRange(static_cast<int>(SoundSettings::minPitch),
                       static_cast<int>(SoundSettings::maxPitch));
    m_slider->setFixedWidth(sliderWidth);
    // Tab reaches it and the arrows move it; a click leaves Space to the instrument.
    m_slider->setFocusPolicy(Qt::TabFocus);
    m_slider->setAccessibleName(QStringLiteral("Tone"));
    // QSlider sends valueChanged for moves made in code too, so without the m_showing test each
    // refresh() would report a pitch nobody chose.
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (!m_showing && m_actions.onPitch) {
            m_actions.onPitch(value);
        }
    });
    m_pitch = text({}, TypeScale::caption(), Theme::secondaryLabel());
    // A fixed width keeps the slider in place when the pitch text changes length.
    m_pitch->setFixedWidth(pitchWidth);
    m_pitch->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    toneLayout->addWidget(m_slider);
    toneLayout->addWidget(m_pitch);
    rows->addWidget(row(QStringLiteral("Tone"), tone));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sheet, 0, Qt::AlignHCenter);
    // Comes last because refresh() uses every control made above.
    refresh();
}

void MakeItYoursSheet::setSettings(const AppSettings& settings) {
    m_settings = settings;
    refresh();
}

void MakeItYoursSheet::setRecording(bool recording) {
    m_recording = recording;
    refresh();
}

// Brings all the controls to m_settings and m_recording. A return added in the middle would have
// to lower m_showing first, or the picker and the slider would stop reporting choices.
void MakeItYoursSheet::refresh() {
    m_showing = true;
    m_finishes->setSelected(m_settings.finish);
    const bool paddles = m_settings.instrument.keying.isPaddles();
    // With paddles there is no straight key to record, so the cap is hidden.
    m_keyButton->setVisible(!paddles);
    const QString label = keyLabel(m_settings, m_recording);
    m_keycap->setLabel(label);
    // The button is the cap at its natural size: a layout inside a button does not size it.
    m_keyButton->setFixedSize(m_keycap->sizeHint().grownBy(QMargins(
        KeyButton::ringRoom, KeyButton::ringRoom, KeyButton::ringRoom, KeyButton::ringRoom)));
    // The button has no text of its own, so a screen reader needs the cap's words as its name.
    m_keyButton->setAccessibleName(label);
    static_cast<QGraphicsOpacityEffect*>(m_keycap->graphicsEffect())
        ->setOpacity(m_recording ? recordingOpacity : 1.0);
    m_picker->setSelected(paddles ? 1 : 0);
    const double pitch = m_settings.sound.pitch();
    // The slider holds whole numbers, so 612.6 puts it at 613, while the text beside it is made
    // from the unrounded pitch.
    m_slider->setValue(static_cast<int>(std::lround(pitch)));
    m_slider->setAccessibleDescription(Copy::Write::hertz(pitch));
    m_pitch->setText(Copy::Write::hertz(pitch));
    m_showing = false;
}

} // namespace kestrune
