/*
 * Builds the bar once and lets the controller's model drive everything that changes. Clicks and
 * edits go to the controller, and the published model comes back through showModel(), which sets
 * the buttons and fills the sheets. When the model's direction differs from the one on screen,
 * showModel() first has showSheets() drop the old pair of sheets, make the new pair and attach its
 * field. The pointers to the sheets are therefore valid only until the next change of direction.
 */
#include "MorseApp/Transcribe/TranscribePanel.h"

#include "MorseApp/Kit/Copy.h"
#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/PanelInsets.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseApp/Kit/SheetColumn.h"
#include "MorseWidgets/SegmentedPicker.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Transcribe/MorseInputView.h"
#include "MorseApp/Transcribe/MorseSheet.h"
#include "MorseApp/Transcribe/TranscribeController.h"
#include "MorseApp/Transcribe/TranscriptSheet.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

namespace {

// In the order of the picker's titles: the picker's index selects from this array, and indexOf()
// must stay its inverse.
constexpr std::array directions{TranscribeDirection::morseToText, TranscribeDirection::textToMorse};

int indexOf(TranscribeDirection direction) {
    return direction == TranscribeDirection::morseToText ? 0 : 1;
}

} // namespace

TranscribePanel::TranscribePanel(TranscribeController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller) {
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, Theme::studio());
    setPalette(colors);

    auto* column = new QVBoxLayout(this);
    // The result sheet's bottom shadow margin stands for the panel's padding below.
    QMargins insets = panelInsets();
    insets.setBottom(0);
    // The shadow margin is taken off the gap, so a top margin of 4 would leave 6 of the 10; one
    // larger than the gap leaves 0 and not a negative spacing.
    column->setContentsMargins(insets);
    // The input sheet's top shadow margin is part of the bar's gap above it.
    column->setSpacing(std::max(0, barGap - GlassSheet::shadowMargins.top()));

    auto* barRow = new QWidget(this);
    barRow->setFixedHeight(barHeight);
    auto* bar = new QHBoxLayout(barRow);
    bar->setContentsMargins(0, 0, 0, 0);
    // No fixed space around the stretch: in the smallest window every title must still fit.
    bar->setSpacing(0);
    m_direction = new SegmentedPicker(
        QStringLiteral("Direction"),
        {QStringLiteral("Morse to Text"), QStringLiteral("Text to Morse")}, barRow);
    m_direction->onChoose = [this](int index) {
        m_controller.setDirection(directions[static_cast<std::size_t>(index)]);
    };
    bar->addWidget(m_direction, 0, Qt::AlignVCenter);
    bar->addSpacing(8);
    m_play = new InkButton(QStringLiteral("Play"), barRow);
    connect(m_play, &QPushButton::clicked, this, [this] {
        // One button serves both actions, and the model at the moment of the click decides which,
        // not the button's title.
        if (m_controller.model().playing) {
            m_controller.stop();
        } else {
            m_controller.play();
        }
    });
    bar->addWidget(m_play, 0, Qt::AlignVCenter);
    bar->addStretch();
    auto* actions = new QHBoxLayout;
    actions->setSpacing(0);
    m_clear = new QuietButton(QStringLiteral("Clear"), barRow);
    m_copyText = new QuietButton(QStringLiteral("Copy Text"), barRow);
    m_copyMorse = new QuietButton(QStringLiteral("Copy Morse"), barRow);
    m_save = new QuietButton(QStringLiteral("Save"), barRow);
    for (QuietButton* button : {m_clear, m_copyText, m_copyMorse, m_save}) {
        actions->addWidget(button);
    }
    connect(m_clear, &QPushButton::clicked, this, [this] { m_controller.clear(); });
    connect(m_copyText, &QPushButton::clicked, this, [this] { m_controller.copyText(); });
    connect(m_copyMorse, &QPushButton::clicked, this, [this] { m_controller.copyMorse(); });
    connect(m_save, &QPushButton::clicked, this, [this] { m_controller.save(); });
    bar->addLayout(actions);
    column->addWidget(barRow);

    m_sheets = new SheetColumn(sheetGap);
    column->addLayout(m_sheets, 1);

    // Comes last because the subscription delivers the current model at once: showModel() then
    // already needs the buttons and the sheet column, and this first call makes the first sheets.
    m_model = m_controller.subscribe([this](const TranscribeModel& model) { showModel(model); });
}

TranscribePanel::~TranscribePanel() {
    // The subscription ends before the sheets go, so no model can arrive while the sheet pointers
    // are null.
    m_model = {};
    dropSheets();
}

void TranscribePanel::showModel(const TranscribeModel& model) {
    const bool morseToText = model.direction == TranscribeDirection::morseToText;
    // True on the first model too, as no direction is shown yet. Otherwise the sheets stay, and
    // with them the field being typed into.
    if (m_shownDirection != model.direction) {
        showSheets(model.direction);
    }
    m_direction->setSelected(indexOf(model.direction));

    const bool playable = morseToText ? !model.isEmpty() : model.message.hasMorse;
    m_play->setText(model.playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    // Stays visible during a playback even if the input has become empty, so that Stop can still
    // be reached.
    m_play->setVisible(model.playing || playable);

    m_clear->setVisible(morseToText);
    m_copyText->setVisible(morseToText);
    m_save->setVisible(morseToText);
    // Looks at the raw text and not at the transcript: input that parses to no letters can still
    // be cleared, though there is nothing to copy or save.
    m_clear->setEnabled(!model.morse.isEmpty());
    m_copyText->setEnabled(!model.isEmpty());
    m_save->setText(model.saved ? QStringLiteral("Saved") : QStringLiteral("Save"));
    m_save->setEnabled(!model.isEmpty() && !model.saved);
    m_copyMorse->setEnabled(morseToText ? !model.isEmpty() : model.message.hasMorse);

    if (morseToText) {
        m_input->setMorse(model.morse);
        m_input->setEditable(true);
        m_input->setLine(QStringLiteral("Dots and dashes, characters split by spaces, words by /"),
                         false);
        m_transcript->setModel(model);
    } else {
        m_input->setMorse(model.message.text);
        // The message cannot change under its own playback.
        m_input->setEditable(!model.playing);
        if (model.message.uncoded.isEmpty()) {
            m_input->setLine(
                QStringLiteral(
                    "Letters, figures and punctuation; a prosign in angle brackets, like <SK>"),
                false);
        } else {
            m_input->setLine(Copy::Transcribe::noCode(model.message.uncoded), true);
        }
        m_message->setMessage(model.message);
    }
}

void TranscribePanel::showSheets(TranscribeDirection direction) {
    // The field being typed into hands the focus to the other direction's field, not to the
    // next control of the window, so the next key still types.
    const bool typing = m_input && m_input->field()->hasFocus();
    // Must follow the focus check above, since it hides the old field and resets m_input.
    dropSheets();
    m_shownDirection = direction;
    m_input = new MorseSheet(direction, this);
    MorseInputView* field = m_input->field();
    m_sheets->addWidget(m_input);
    if (typing) {
        // A child added to a visible parent starts hidden, and a hidden widget cannot hold the
        // focus, so the sheet is shown first.
        m_input->show();
        field->setFocus(Qt::OtherFocusReason);
    }
    if (direction == TranscribeDirection::morseToText) {
        field->onEdit = [this](const QString& text, TextRange selection) {
            m_controller.edited(text, selection);
        };
        m_transcript = new TranscriptSheet(this);
        m_sheets->addWidget(m_transcript);
        m_controller.attachField(field);
    } else {
        field->onEdit = [this](const QString& text, TextRange) {
            m_controller.editedMessage(text);
        };
        m_message = new MessageMorseSheet(this);
        m_sheets->addWidget(m_message);
        m_controller.attachMessageField(field);
    }
}

// Does nothing on the first call, when there are no sheets yet.
void TranscribePanel::dropSheets() {
    if (m_input) {
        MorseInputView* field = m_input->field();
        // The field lives on until its deferred deletion, and nothing it still reports may reach
        // the controller.
        field->onEdit = nullptr;
        // Detaching forgets only the same view, so both calls can be made without asking which
        // direction the field served.
        m_controller.detachField(field);
        m_controller.detachMessageField(field);
    }
    for (QWidget* sheet : std::initializer_list<QWidget*>{m_input, m_transcript, m_message}) {
        if (sheet) {
            sheet->hide();
            m_sheets->removeWidget(sheet);
            // Deletion waits for the event loop, because a swap can start inside an event handler
            // further up the stack; hiding and removing the sheet takes it off the panel at once.
            sheet->deleteLater();
        }
    }
    // showSheets() sets only two of the three, so the other direction's result has to be null
    // beforehand.
    m_input = nullptr;
    m_transcript = nullptr;
    m_message = nullptr;
}

} // namespace kestrune
