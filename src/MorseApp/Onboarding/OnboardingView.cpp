/*
 * Draws the welcome as five stacked pages above one bar of dots, hint and buttons, and holds no
 * flow logic of its own. The constructor builds every page once; afterwards `setModel` passes each
 * new step to `showStep`, which picks the page, fills in its words and decides which buttons show.
 * Presses leave through the `Actions` given at construction, and the step changes only when a new
 * model comes back. Settings, recording and share state arrive through their own setters and can
 * change on any step. The view keeps the last model and the share state, because the hint and the
 * share button depend on more than one of these inputs.
 */
#include "MorseApp/Onboarding/OnboardingView.h"

#include "MorseApp/Kit/BleedingTape.h"
#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/PanelInsets.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseWidgets/Keycap.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Onboarding/MakeItYoursSheet.h"
#include "MorseApp/Onboarding/WelcomePieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// The label has no parent yet; the layout it is added to gives it one.
QLabel* text(const QString& words, const QFont& font, const QColor& color) {
    auto* label = new QLabel(words);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A step's page: its content centred in the room the bar leaves.
QWidget* page(QLayout* content) {
    // Equal stretches on all four sides keep the content at its own size in the middle, whatever
    // the window's size.
    auto* widget = new QWidget;
    auto* outer = new QVBoxLayout(widget);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addStretch();
    middle->addLayout(content);
    middle->addStretch();
    outer->addLayout(middle);
    outer->addStretch();
    return widget;
}

} // namespace

// A retry names the letter and drops the explanation: T with `retry` gives "Almost. Try T again."
// Any letter other than T gets the words for E.
QString OnboardingView::firstLetterTitle(QChar letter, bool retry) {
    if (retry) {
        return QStringLiteral("Almost. Try ") + letter + QStringLiteral(" again.");
    }
    return letter == u'T' ? QStringLiteral("T is one dah.") : QStringLiteral("E is one dit.");
}

QString OnboardingView::firstLetterHint(QChar letter) {
    return letter == u'T' ? QStringLiteral("Now hold the key a little longer, along with the faint "
                                           "mark.")
                          : QStringLiteral("Tap the key once, along with the faint mark on the "
                                           "tape.");
}

// A letter to key again takes the place of the general instruction: `again` holding "O" gives
// "Almost. Try O again."
QString OnboardingView::sosText(const std::optional<QString>& again) {
    if (again) {
        return QStringLiteral("Almost. Try ") + *again + QStringLiteral(" again.");
    }
    return QStringLiteral("Now SOS. Key along with the faint marks on the tape.");
}

OnboardingView::OnboardingView(const OnboardingModel& model, const AppSettings& settings,
                               bool recording, Actions actions, Scheduler schedule, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_actions(std::move(actions))
    , m_schedule(schedule ? std::move(schedule) : liveScheduler(this))
    , m_self(std::make_shared<OnboardingView*>(this)) {
    // The steps' layout sits in this view before it takes its pages: a page added to a layout
    // with no widget yet would show for a moment as a window of its own.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(panelInsets());
    // A sheet's lower shadow margin is the gap above the bar.
    layout->setSpacing(0);
    // `showStep` picks pages by number, so they must be added in this order: reveal 0, first
    // letters 1, SOS 2, finale 3, sheet 4.
    m_steps = new QStackedLayout;
    layout->addLayout(m_steps, 1);

    // Reveal.
    {
        auto* content = new QVBoxLayout;
        content->setSpacing(14);
        content->addWidget(
            text(QStringLiteral("Press the key."), TypeScale::guidance(), Theme::ink()), 0,
            Qt::AlignHCenter);
        // The row is a widget of its own so that `showStep` can give the whole phrase, keycap
        // included, one accessible name.
        m_keyRow = new QWidget;
        auto* row = new QHBoxLayout(m_keyRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(text(QStringLiteral("Hold"), TypeScale::body(), Theme::secondaryLabel()));
        m_keycap = new Keycap({}, Keycap::Size::large);
        row->addWidget(m_keycap);
        row->addWidget(
            text(QStringLiteral("or press the knob"), TypeScale::body(), Theme::secondaryLabel()));
        content->addWidget(m_keyRow, 0, Qt::AlignHCenter);
        m_steps->addWidget(page(content));
    }
    // First letters.
    {
        auto* content = new QHBoxLayout;
        content->setSpacing(30);
        // E is only a starting value; `showStep` sets the letter really asked for.
        m_firstLetters = new FirstLetters(u'E');
        content->addWidget(m_firstLetters, 0, Qt::AlignVCenter);
        auto* words = new QVBoxLayout;
        words->setSpacing(6);
        m_letterTitle = text({}, TypeScale::guidance(), Theme::ink());
        m_letterHint = text({}, TypeScale::body(), Theme::secondaryLabel());
        m_letterHint->setWordWrap(true);
        words->addWidget(m_letterTitle);
        words->addWidget(m_letterHint);
        auto* column = new QWidget;
        // A fixed width makes the hint wrap and keeps the column the same size when the words
        // change between E and T.
        column->setFixedWidth(250);
        column->setLayout(words);
        content->addWidget(column, 0, Qt::AlignVCenter);
        m_steps->addWidget(page(content));
    }
    // SOS.
    {
        // Built without `page`, whose side stretches would hold the tape to its own width; here it
        // can run across the whole page.
        auto* widget = new QWidget;
        auto* content = new QVBoxLayout(widget);
        content->setContentsMargins(0, 0, 0, 0);
        content->setSpacing(14);
        content->addStretch();
        m_sosLine = text({}, TypeScale::body(), Theme::secondaryLabel());
        content->addWidget(m_sosLine, 0, Qt::AlignHCenter);
        m_messageTape = new BleedingTape(MessageTape::model(0));
        content->addWidget(m_messageTape);
        content->addStretch();
        m_steps->addWidget(widget);
    }
    // Finale.
    {
        auto* widget = new QWidget;
        auto* content = new QVBoxLayout(widget);
        content->setContentsMargins(0, 0, 0, 0);
        content->setSpacing(16);
        content->addStretch();
        QLabel* said = text(QStringLiteral("You just sent your first message in Morse."),
                            TypeScale::guidance(), Theme::ink());
        said->setAlignment(Qt::AlignHCenter);
        said->setWordWrap(true);
        content->addWidget(said);
        auto* tape = new BleedingTape(FinaleTape::model());
        tape->setAccessibleName(QStringLiteral("SOS"));
        content->addWidget(tape);
        content->addStretch();
        m_steps->addWidget(widget);
    }
    // Make it yours.
    {
        auto* content = new QVBoxLayout;
        // The sheet's upper shadow margin (10) is the gap under the title.
        content->setSpacing(0);
        content->addWidget(
            text(QStringLiteral("Make it yours"), TypeScale::guidance(), Theme::ink()), 0,
            Qt::AlignHCenter);
        // Takes its actions from `m_actions`, since the `actions` parameter has already been moved
        // from.
        m_sheet = new MakeItYoursSheet(settings, recording,
                                       {.onFinish = m_actions.onFinish,
                                        .onPaddles = m_actions.onPaddles,
                                        .onPitch = m_actions.onPitch,
                                        .onRecordKey = m_actions.onRecordKey});
        content->addWidget(m_sheet, 0, Qt::AlignHCenter);
        m_steps->addWidget(page(content));
        // The smallest window has no room for it under the sheet.
        m_keysHint = text({}, TypeScale::caption(), Theme::secondaryLabel());
        m_keysHint->setWordWrap(true);
    }

    // Calling an empty std::function throws, so an action left out becomes a press that does
    // nothing. The action is copied into the handler.
    auto call = [](const std::function<void()>& action) {
        return [action] {
            if (action) {
                action();
            }
        };
    };
    m_dots = new WelcomeDots(0, dotCount);
    m_skip = new QuietButton(QStringLiteral("Skip"));
    m_startOver = new QuietButton(QStringLiteral("Start Over"));
    m_copy = new QuietButton(QStringLiteral("Copy Text"));
    m_save = new QuietButton(QStringLiteral("Save"));
    m_share = new QuietButton(QStringLiteral("Share Tape Image"));
    m_continue = new InkButton(QStringLiteral("Continue"));
    m_done = new InkButton(QStringLiteral("Done"));
    connect(m_skip, &QPushButton::clicked, this, call(m_actions.onSkip));
    connect(m_startOver, &QPushButton::clicked, this, call(m_actions.onStartOver));
    connect(m_copy, &QPushButton::clicked, this, [this] {
        if (m_actions.onCopyText) {
            m_actions.onCopyText();
        }
        confirm(m_copy, m_copied, QStringLiteral("Copied"), QStringLiteral("Copy Text"));
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (m_actions.onSave) {
            m_actions.onSave();
        }
        confirm(m_save, m_saved, QStringLiteral("Saved"), QStringLiteral("Save"));
    });
    // The button itself goes along as the anchor the share menu opens from.
    connect(m_share, &QPushButton::clicked, this, [this] {
        if (m_actions.onShareImage) {
            m_actions.onShareImage(m_share);
        }
    });
    connect(m_continue, &QPushButton::clicked, this, call(m_actions.onContinue));
    connect(m_done, &QPushButton::clicked, this, call(m_actions.onDone));
    // Return presses the step's prominent button.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Return and the keypad's Enter are separate keys, so each has a shortcut. The window
        // context makes them work wherever the focus is in the window, and `click` sends the press
        // down the same path as the mouse.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (QPushButton* button = prominent(); button && button->isEnabled()) {
                button->click();
            }
        });
    }

    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    bar->addWidget(m_dots, 0, Qt::AlignVCenter);
    bar->addSpacing(keysHintGap);
    bar->addWidget(m_keysHint, 1, Qt::AlignVCenter);
    bar->addStretch();
    // The list needs a single element type, so the quiet buttons are cast to their base. `buttons`
    // repeats this order and has to change with it.
    for (QPushButton* button :
         {static_cast<QPushButton*>(m_startOver), static_cast<QPushButton*>(m_skip),
          static_cast<QPushButton*>(m_copy), static_cast<QPushButton*>(m_save),
          static_cast<QPushButton*>(m_share), m_continue, m_done}) {
        bar->addWidget(button, 0, Qt::AlignVCenter);
    }

    // The bar's widgets get this view as parent here. That must come before anything makes them
    // visible, since a widget without a parent would open as a window of its own.
    layout->addLayout(bar);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::studio());
    setPalette(palette);
    // These come last because they touch widgets from every part above. `showStep` is called
    // directly: `setModel` would see a model equal to the stored one and return without drawing.
    setSettings(settings);
    showStep(m_model);
}

OnboardingView::~OnboardingView() {
    // Pending label resets hold only a weak pointer to this, so from here on they do nothing.
    m_self.reset();
}

void OnboardingView::setModel(const OnboardingModel& model) {
    // The same miss twice, such as one letter done and "O" to key again, gives equal models and
    // leaves the page untouched.
    if (model == m_model) {
        return;
    }
    m_model = model;
    showStep(m_model);
}

void OnboardingView::setSettings(const AppSettings& settings) {
    m_sheet->setSettings(settings);
    // With a straight key the text is empty, which `showKeysHint` takes as a reason to hide the
    // label.
    m_keysHint->setText(settings.instrument.keying.isPaddles()
                            ? MakeItYoursSheet::paddlesHint(settings.binding)
                            : QString());
    showKeysHint();
}

void OnboardingView::showKeysHint() {
    // Depends on both step and settings, so both `showStep` and `setSettings` call it: paddles
    // chosen earlier bring up the hint only once the sheet is reached.
    m_keysHint->setVisible(m_model.kind == OnboardingModel::Kind::makeItYours &&
                           !m_keysHint->text().isEmpty());
}

void OnboardingView::setRecording(bool recording) {
    m_sheet->setRecording(recording);
}

void OnboardingView::setShareBusy(bool busy) {
    // Kept because `showStep` works out the button's state afresh on each step and would otherwise
    // forget a share in progress.
    m_shareBusy = busy;
    m_share->setEnabled(m_actions.onShareImage && !m_shareBusy);
}

void OnboardingView::showStep(const OnboardingModel& model) {
    using Kind = OnboardingModel::Kind;
    // Dots and pages are numbered separately: SOS and the finale are pages 2 and 3 but share dot
    // 2.
    m_dots->setCurrent(model.dot());
    switch (model.kind) {
    case Kind::reveal:
        m_steps->setCurrentIndex(0);
        m_keycap->setLabel(model.keyName);
        // Reads the row as one sentence: a key named "Space" gives "Hold Space or press the knob".
        m_keyRow->setAccessibleName(QStringLiteral("Hold ") + model.keyName +
                                    QStringLiteral(" or press the knob"));
        break;
    case Kind::firstLetter:
        m_steps->setCurrentIndex(1);
        m_firstLetters->setAsking(model.letter);
        m_letterTitle->setText(firstLetterTitle(model.letter, model.retry));
        m_letterHint->setText(firstLetterHint(model.letter));
        break;
    case Kind::sos:
        m_steps->setCurrentIndex(2);
        m_sosLine->setText(sosText(model.again));
        // The tape and its spoken label are both made from `done`, so they must be updated
        // together.
        m_messageTape->setModel(MessageTape::model(model.done));
        m_messageTape->setAccessibleName(MessageTape::accessibleLabel(model.done));
        break;
    case Kind::finale:
        m_steps->setCurrentIndex(3);
        break;
    case Kind::makeItYours:
        m_steps->setCurrentIndex(4);
        break;
    }
    // Every button is set on every step, so no step relies on which one came before. Skip stays
    // beside Done on the sheet and is missing only at the finale, where Continue leads on.
    const bool finale = model.kind == Kind::finale;
    m_skip->setVisible(!finale);
    m_startOver->setVisible(model.kind == Kind::sos);
    m_copy->setVisible(finale);
    // Save disappears when it has no action, unlike sharing, which stays in view but disabled.
    m_save->setVisible(finale && m_actions.onSave);
    // Sharing arrives later: until the shell hands an action the button shows, disabled.
    m_share->setVisible(finale);
    m_share->setEnabled(m_actions.onShareImage && !m_shareBusy);
    m_continue->setVisible(finale);
    m_done->setVisible(model.kind == Kind::makeItYours);
    showKeysHint();
}

// Lists the step's buttons in bar order.
std::vector<QPushButton*> OnboardingView::buttons() const {
    std::vector<QPushButton*> shown;
    for (QPushButton* button :
         {static_cast<QPushButton*>(m_startOver), static_cast<QPushButton*>(m_skip),
          static_cast<QPushButton*>(m_copy), static_cast<QPushButton*>(m_save),
          static_cast<QPushButton*>(m_share), m_continue, m_done}) {
        // `isHidden` reports only an explicit hide, whereas `isVisible` is false for everything
        // until the window is shown, so this also works on a view not yet on screen.
        if (!button->isHidden()) {
            shown.push_back(button);
        }
    }
    return shown;
}

// The other steps give null, so Return does nothing while the learner is still keying.
QPushButton* OnboardingView::prominent() const {
    switch (m_model.kind) {
    case OnboardingModel::Kind::finale:
        return m_continue;
    case OnboardingModel::Kind::makeItYours:
        return m_done;
    default:
        return nullptr;
    }
}

// Shows `done` on the button for a while and then puts `title` back. `flag` must be a member of
// this view, because the delayed reset writes to it after this call has returned.
void OnboardingView::confirm(QuietButton* button, bool& flag, const QString& done,
                             const QString& title) {
    flag = true;
    button->setText(done);
    // Every press schedules its own reset; none is cancelled.
    const std::weak_ptr<OnboardingView*> weak = m_self;
    // Points into the view, as `button` is the view's child; the one `lock` below therefore
    // vouches for both. It tests that the view still exists and does not keep it alive.
    bool* state = &flag;
    m_schedule(confirmation, [weak, button, state, title] {
        if (const auto self = weak.lock()) {
            *state = false;
            button->setText(title);
        }
    });
}

} // namespace kestrune
