/*
 * Shows the controller's model and turns what the user does into controller calls. Clicks, edits
 * and new settings go to the controller, and the model it publishes comes back through
 * showModel(), which sets the buttons, the status line, the bar and the field. Two guards keep
 * this circle from feeding itself: SendSettings silences its boxes while it sets them, and
 * showField() leaves alone a text the field already has. The note about a clipped paste is the
 * panel's own state, and in small windows the finish chips give up their row for it.
 */
#include "MorseApp/Write/WritePanel.h"

#include "MorseApp/Write/ComposeTextView.h"
#include "MorseApp/Kit/BottomBarLayout.h"
#include "MorseApp/Kit/Copy.h"
#include "MorseApp/Kit/FinishRow.h"
#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/KeyHint.h"
#include "MorseApp/Kit/PanelInsets.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseApp/Kit/ReturnKey.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Stores/SettingsStore.h"
#include "MorseApp/Write/WriteController.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

namespace kestrune {

namespace {

// The accessible name stands in for a label, as the row shows only the number and its unit. The
// range keeps stepped and typed values within the limits before they are reported.
NumberBox* stepper(int from, int to, int step, const QString& name, const QString& suffix,
                   QWidget* parent) {
    auto* box = new NumberBox(parent);
    box->setRange(from, to);
    box->setSingleStep(step);
    box->setAccessibleName(name);
    box->setFont(TypeScale::system(13));
    box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // "20 WPM", "600 Hz", as the shared wording has them.
    box->setSuffix(suffix);
    return box;
}

// One side of the Key/Type switch; Return on it chooses it, as Space does.
class ModeButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // Keys that ReturnKey does not take go on to QPushButton, which handles Space and the arrows
    // along the switch.
    void keyPressEvent(QKeyEvent* event) override {
        if (!ReturnKey::clicks(*this, *event)) {
            QPushButton::keyPressEvent(event);
        }
    }
};

} // namespace

SendSettings::SendSettings(QWidget* parent)
    : QWidget(parent)
    , m_speed(stepper(static_cast<int>(AppSettings::minWPM), static_cast<int>(AppSettings::maxWPM),
                      1, QStringLiteral("Speed"), QStringLiteral(" WPM"), this))
    , m_pitch(stepper(static_cast<int>(WriteController::minPitch),
                      static_cast<int>(WriteController::maxPitch), 10, QStringLiteral("Pitch"),
                      QStringLiteral(" Hz"), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    row->addWidget(m_speed);
    row->addWidget(m_pitch);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Only the character speed changes here; the effective speed is carried over from the last
    // model. With a timing of 20 and an effective 10, a step up asks for MorseTiming(21, 10).
    // m_timing itself waits for the model to come back through setModel().
    connect(m_speed, &QSpinBox::valueChanged, this, [this](int wpm) {
        if (onSpeed) {
            onSpeed(MorseTiming(wpm, m_timing.effectiveWPM));
        }
    });
    connect(m_pitch, &QSpinBox::valueChanged, this, [this](int hz) {
        if (onPitch) {
            onPitch(hz);
        }
    });
}

// The boxes hold whole numbers, so a speed of 18.6 shows as 19. Without the blockers that rounded
// 19 would be reported as the user's choice and replace the 18.6. The accessible descriptions are
// made from the unrounded values.
void SendSettings::setModel(const MorseTiming& speed, double pitch) {
    m_timing = speed;
    const QSignalBlocker speedQuiet(m_speed);
    const QSignalBlocker pitchQuiet(m_pitch);
    // Setting a value rewrites the box's text: only a new one, so that what the user is typing
    // stays while the model follows something else.
    for (const auto& [box, value] :
         {std::pair{m_speed, std::lround(speed.wpm)}, std::pair{m_pitch, std::lround(pitch)}}) {
        if (box->value() != value) {
            box->setValue(static_cast<int>(value));
        }
    }
    m_speed->setAccessibleDescription(Copy::Write::wpm(speed.wpm));
    m_pitch->setAccessibleDescription(Copy::Write::hertz(pitch));
}

WritePanel::WritePanel(WriteController& controller, SettingsStore& store, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_store(store) {
    // A child widget does not paint its own background by default, so without this the palette's
    // window colour would not show.
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, Theme::studio());
    setPalette(colors);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(panelInsets());
    column->setSpacing(10);

    // The mode switch and the actions.
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* modes = new QWidget(this);
    modes->setAccessibleName(QStringLiteral("Compose by"));
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    m_modes = new QButtonGroup(this);
    m_modes->setExclusive(true);
    for (const auto& [mode, title] : {std::pair{WriteMode::key, QStringLiteral("Key")},
                                      std::pair{WriteMode::type, QStringLiteral("Type")}}) {
        auto* button = new ModeButton(title, modes);
        button->setFont(TypeScale::body());
        button->setCheckable(true);
        // Tab reaches the switch, the arrows go along it; a click leaves Space to the instrument.
        button->setFocusPolicy(Qt::TabFocus);
        button->setFixedHeight(rowHeight - 4);
        // The id is the mode's enum value, key 0 and type 1; the click handler and modeButton()
        // cast between the two.
        m_modes->addButton(button, static_cast<int>(mode));
        modeRow->addWidget(button);
    }
    // idClicked comes from clicks, not from setChecked(), so showModel() can check a button
    // without calling setMode() again.
    connect(m_modes, &QButtonGroup::idClicked, this,
            [this](int id) { m_controller.setMode(static_cast<WriteMode>(id)); });
    top->addWidget(modes);
    top->addStretch();
    auto* actions = new QHBoxLayout;
    actions->setSpacing(2);
    m_clear = new QuietButton(QStringLiteral("Clear"), this);
    m_copyText = new QuietButton(QStringLiteral("Copy Text"), this);
    m_copyMorse = new QuietButton(QStringLiteral("Copy Morse"), this);
    m_save = new QuietButton(QStringLiteral("Save"), this);
    // WriteModule::makePanel() takes this button over, its enabling and its click, when the app
    // offers sharing.
    m_share = new QuietButton(QStringLiteral("Share"), this);
    // Sharing is not there yet.
    m_share->setEnabled(false);
    for (QuietButton* button : {m_clear, m_copyText, m_copyMorse, m_save, m_share}) {
        actions->addWidget(button);
    }
    connect(m_clear, &QPushButton::clicked, this, [this] { m_controller.clear(); });
    connect(m_copyText, &QPushButton::clicked, this, [this] { m_controller.copyText(); });
    connect(m_copyMorse, &QPushButton::clicked, this, [this] { m_controller.copyMorse(); });
    connect(m_save, &QPushButton::clicked, this, [this] { m_controller.save(); });
    top->addLayout(actions);
    auto* topRow = new QWidget(this);
    topRow->setLayout(top);
    top->setContentsMargins(0, 0, 0, 0);
    topRow->setFixedHeight(rowHeight);
    column->addWidget(topRow);

    // The message sheet.
    m_sheet = new GlassSheet(sheetRadius, this);
    m_sheet->setAccessibleName(QStringLiteral("Message"));
    auto* sheet = new QVBoxLayout(m_sheet);
    sheet->setContentsMargins(20, 12, 20, 12);
    sheet->setSpacing(3);
    m_field = new ComposeTextView(m_sheet);
    sheet->addWidget(m_field, 1);
    m_status = new QLabel(m_sheet);
    // One line serves the code being keyed, the switch notice and the paste note. Its fixed height
    // lets fitPasteNote() count on the same size in either font.
    m_status->setFixedHeight(24);
    QPalette statusColors = m_status->palette();
    statusColors.setColor(QPalette::WindowText, Theme::secondaryLabel());
    m_status->setPalette(statusColors);
    sheet->addWidget(m_status);
    // The sheet alone stretches, so height the panel gains goes to the sheet. fitPasteNote()
    // relies on this when it turns height missing in the sheet into a panel height.
    column->addWidget(m_sheet, 1);

    // The bar.
    const AppSettings& settings = m_store.settings();
    auto* left = new QWidget(this);
    auto* leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    // The hint and the send settings share the left of the bar; showModel() shows the one that
    // fits the mode.
    m_hint = new KeyHint(settings.instrument.keying, settings.binding, left);
    m_sendSettings = new SendSettings(left);
    leftRow->addWidget(m_hint);
    leftRow->addWidget(m_sendSettings);
    m_sendSettings->onSpeed = [this](const MorseTiming& timing) { m_controller.setSpeed(timing); };
    m_sendSettings->onPitch = [this](double hz) { m_controller.setPitch(hz); };
    m_finishes = new FinishRow(
        settings.finish, [this](const QString& id) { m_controller.setFinish(id); }, this);
    auto* right = new QWidget(this);
    auto* rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(0, 0, 0, 0);
    m_send = new InkButton(QStringLiteral("Send"), right);
    m_empty = new QWidget(right);
    m_empty->setFixedSize(0, 0);
    rightRow->addWidget(m_send);
    rightRow->addWidget(m_empty);
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (m_controller.model().sending) {
            m_controller.stop();
        } else {
            m_controller.send();
        }
    });
    auto* bar = new BottomBarLayout(chipsWidth);
    bar->setContentsMargins(6, 0, 6, 0);
    column->addLayout(bar);
    bar->setControls(left, m_finishes, right);

    m_field->onEdit = [this](const QString& text, TextRange selection) {
        m_controller.edited(text, selection);
    };
    // In Key mode Return is reported as not taken. In Type mode it counts as taken even when
    // send() finds nothing to play.
    m_field->onReturn = [this] {
        if (m_controller.model().mode != WriteMode::type) {
            return false;
        }
        m_controller.send();
        return true;
    };
    // What a paste too long for the message left out, until the next change of the model.
    connect(m_field, &PlainTextView::clipped, this, [this](qsizetype kept, qsizetype offered) {
        if (m_status->font() != TypeScale::body()) {
            m_status->setFont(TypeScale::body());
        }
        m_status->setText(PlainTextView::clippedNotice(kept, offered, QStringLiteral("message")));
        m_status->setAccessibleName(m_status->text());
        m_status->setVisible(true);
        // A second clipped paste while the note is up only replaces its words, as showPasteNote()
        // returns at once when nothing changes.
        showPasteNote(true);
    });
    m_sheet->installEventFilter(this);
    m_field->setText(m_controller.model().text);
    m_shownText = m_controller.model().text;
    // Subscribing calls showModel() at once, so every widget it touches must exist by now. The
    // field and m_shownText already hold the message, so this first call does not set it again.
    m_model = m_controller.subscribe([this](const WriteModel& model) { showModel(model); });
    // The keying, the binding and the finish are not part of the Write model, so the hint and the
    // chips follow the settings store directly.
    m_settings = m_store.subscribe([this](const AppSettings& record) {
        m_hint->setModel(record.instrument.keying, record.binding);
        m_finishes->setSelected(record.finish);
    });
    m_controller.attach(m_field);
}

// A newer panel may have attached its field before this one goes; detach() then leaves the newer
// field in place.
WritePanel::~WritePanel() {
    m_controller.detach(m_field);
}

// The sheet already has its new size when the event arrives, so the room can be measured here. The
// event is not consumed, and the sheet still handles it.
bool WritePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_sheet && event->type() == QEvent::Resize) {
        fitPasteNote();
    }
    return QWidget::eventFilter(watched, event);
}

void WritePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The chips come back where the sheet would hold the note with them; the sheet's next
    // size says again whether they must give way.
    if (m_chipsBackAt && (height() >= *m_chipsBackAt || width() != m_chipsGaveAtWidth)) {
        // Reset before anything is measured again, because fitPasteNote() does nothing while a
        // height is set.
        m_chipsBackAt.reset();
        m_finishes->setVisible(true);
    }
}

// Called with false for each model, so it returns early when nothing changes. Hiding the note also
// brings back chips that had given way, whatever the window's size.
void WritePanel::showPasteNote(bool shown) {
    if (shown == m_pasteNote) {
        return;
    }
    m_pasteNote = shown;
    if (!shown && m_chipsBackAt) {
        m_chipsBackAt.reset();
        m_finishes->setVisible(true);
    }
    fitPasteNote();
}

void WritePanel::fitPasteNote() {
    // Nothing to do without a note, when the chips have already given way, or when they are not on
    // screen and have no row to give.
    if (!m_pasteNote || m_chipsBackAt || !m_finishes->isVisible()) {
        return;
    }
    // In the smallest windows the sheet holds the field's line or the note under it, not both:
    // the finish chips give the sheet their row while the note shows, so that the note never
    // lies over the text.
    const QMargins padding = m_sheet->layout()->contentsMargins();
    const int needed = padding.top() + m_field->minimumHeight() + m_sheet->layout()->spacing() +
                       m_status->height() + padding.bottom();
    const int room = m_sheet->contentsRect().height();
    if (room >= needed) {
        return;
    }
    // The panel height at which both would fit with the chips back. With a field at least 40 high,
    // needed is 12 + 40 + 3 + 24 + 12 = 91; if the sheet has 70 and the panel is 500 high, the
    // chips return at 500 + 91 - 70 = 521.
    m_chipsBackAt = height() + needed - room;
    m_chipsGaveAtWidth = width();
    m_finishes->setVisible(false);
}

QPushButton* WritePanel::modeButton(WriteMode mode) const {
    return qobject_cast<QPushButton*>(m_modes->button(static_cast<int>(mode)));
}

void WritePanel::showModel(const WriteModel& model) {
    // The paste note lasts until the next change of the model.
    showPasteNote(false);
    modeButton(model.mode)->setChecked(true);
    const bool empty = model.text.isEmpty();
    // A letter still being keyed has a code but has not reached the text, so the code alone is
    // enough to enable Clear.
    m_clear->setEnabled(!empty || !model.current.isEmpty());
    m_copyText->setEnabled(!empty);
    m_copyMorse->setEnabled(!empty);
    m_save->setText(model.saved ? QStringLiteral("Saved") : QStringLiteral("Save"));
    // Save rests while it reads "Saved" and is available again once the controller takes the flag
    // back.
    m_save->setEnabled(!empty && !model.saved);

    const bool keyMode = model.mode == WriteMode::key;
    if (keyMode) {
        // A blank keeps the line's height while nothing is keyed.
        QFont font = TypeScale::code();
        font.setLetterSpacing(QFont::AbsoluteSpacing, codeTracking);
        // A new font lays the line out again: only when it changes.
        if (m_status->font() != font) {
            m_status->setFont(font);
        }
        m_status->setText(model.current.isEmpty() ? QStringLiteral(" ") : model.current);
        m_status->setAccessibleName(
            model.current.isEmpty() ? QString() : QStringLiteral("Keying ") + model.current);
        m_status->setVisible(true);
    } else if (model.switched) {
        if (m_status->font() != TypeScale::body()) {
            m_status->setFont(TypeScale::body());
        }
        m_status->setText(QStringLiteral("Switched to Type"));
        m_status->setAccessibleName(m_status->text());
        m_status->setVisible(true);
    } else {
        // A hidden widget takes no room in the layout, so the field gets the line's height.
        m_status->setVisible(false);
    }

    m_hint->setVisible(keyMode);
    m_sendSettings->setVisible(!keyMode);
    m_sendSettings->setModel(model.speed, model.pitch);
    m_send->setVisible(!keyMode);
    m_send->setText(model.sending ? QStringLiteral("Stop") : QStringLiteral("Send"));
    // While a character sounds the button is Stop and stays enabled whatever the text.
    m_send->setEnabled(model.sending || !empty);
    showField(model);
}

// When the user types "SO", the model comes back with "SO": m_shownText takes it, the field
// already has it, and nothing is set. When the message is cleared, the model's text is empty while
// the field still has "SO", so the field is set. A model with an unchanged text never touches the
// field's text.
void WritePanel::showField(const WriteModel& model) {
    // Only a text that did not come from the field itself is set into it.
    if (model.text != m_shownText) {
        m_shownText = model.text;
        if (m_field->text() != model.text) {
            m_field->setText(model.text);
        }
    }
    const bool keyMode = model.mode == WriteMode::key;
    m_field->setPlaceholder(keyMode ? QStringLiteral("Key a message. It appears here as you go.")
                                    : QStringLiteral("Type a message, then Send."));
    m_field->setCaretAlways(keyMode);
    // The range counts positions in the model's text, so it is shown after that text is in the
    // field. With no earlier value to compare it is set at once; later only a different one is, a
    // change to none included.
    if (!m_field->shownSending() || *m_field->shownSending() != model.sending) {
        m_field->showSending(model.sending);
    }
}

} // namespace kestrune
