/*
 * Runs the bar under a lesson card: a replay button on the left, the main button on the right, and
 * a hint, a progress count or a closing line centred between them. A new state enters through
 * set(), where small functions of the lesson content decide the main button's title and look and
 * whether replay shows; set() then starts or drops the advance sweep and lays the bar out again.
 * Clicks leave through the callbacks given to setActions(), and pressMain() reads the stored state
 * to choose between answering and moving on.
 */
#include "MorseApp/Learn/StepBar.h"

#include "MorseApp/Kit/InkButton.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Learn/AdvanceSweepOverlay.h"
#include "MorseApp/Learn/LearnDrawing.h"
#include "MorseApp/Learn/StepProgress.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace kestrune {

namespace {

constexpr int playSize = 10;
constexpr int iconGap = 6;

// Play Again: the quiet button with a small play symbol before its title.
class ReplayButton final : public QuietButton {
public:
    explicit ReplayButton(QWidget* parent)
        : QuietButton(QStringLiteral("Play Again"), parent) {
        setAccessibleName(QStringLiteral("Play Again"));
    }

    // Widens the quiet button by the symbol and its gap, 10 + 6 = 16 points. titleText() starts
    // the title that much further right, so the two have to change together.
    QSize sizeHint() const override {
        return QuietButton::sizeHint() + QSize(playSize + iconGap, 0);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRectF bounds = paintCapsule(painter);
        const QRectF inner = bounds.adjusted(paddingX, 0, -paddingX, 0);
        // The symbol's box is 8 wide and 9 high. Its top lies 5 - 0.5 = 4.5 above the capsule's
        // centre, half its height, so it sits exactly in the middle.
        LearnDrawing::play(painter,
                           QRectF(inner.left(), bounds.center().y() - playSize / 2.0 + 0.5,
                                  playSize * 0.8, playSize - 1),
                           isEnabled() ? Theme::secondaryLabel() : Theme::tertiaryLabel());
        painter.setPen(isEnabled() ? Theme::label() : Theme::tertiaryLabel());
        const DrawnText title = titleText(bounds);
        painter.setFont(title.font);
        painter.drawText(title.room, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         title.text);
    }

public:
    std::vector<DrawnText> texts() const override { return {titleText(QRectF(rect()))}; }

private:
    // The title as it is drawn on a capsule of `bounds`: after the play symbol, inside the
    // padding.
    DrawnText titleText(const QRectF& bounds) const {
        // Shared by painting and texts(), so the text reported follows the same placing as the
        // text drawn.
        const QRectF room = bounds.adjusted(paddingX + playSize + iconGap, 0, -paddingX, 0);
        return DrawnText::placed(text(), font(), room, Qt::AlignVCenter | Qt::AlignLeft);
    }
};

bool unanswered(const std::optional<Verdict>& verdict) {
    return !verdict.has_value();
}

} // namespace

// Builds every part once; later states only show, hide and retitle them. The hint, the count and
// the closing line start hidden until set() has something to put in them.
StepBar::StepBar(Clock clock, bool reduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_clock(std::move(clock))
    , m_reduceMotion(reduceMotion) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_replay = new ReplayButton(this);
    connect(m_replay, &QPushButton::clicked, this, [this] {
        if (m_actions.onReplay) {
            m_actions.onReplay();
        }
    });
    m_ink = new InkButton(QStringLiteral("Next"), this);
    m_plain = new QPushButton(QStringLiteral("Done"), this);
    m_plain->setFont(TypeScale::body());
    // Keeps the plain button from becoming the one that Return presses when the bar sits in a
    // dialog.
    m_plain->setAutoDefault(false);
    m_plain->hide();
    // Both main buttons lead to the same handler, so what a press does depends on the state and
    // not on which of the two is showing.
    for (QPushButton* button : {static_cast<QPushButton*>(m_ink), m_plain}) {
        connect(button, &QPushButton::clicked, this, &StepBar::pressMain);
    }
    m_hint = LearnDrawing::label({}, TypeScale::caption(), Theme::secondaryLabel(), this, 0.8);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->hide();
    m_progress = new StepProgress(0, 0, m_reduceMotion, this);
    m_progress->hide();
    m_doneLine = LearnDrawing::label({}, TypeScale::body(), Theme::secondaryLabel(), this, 0.8);
    m_doneLine->setAlignment(Qt::AlignCenter);
    m_doneLine->hide();
    setTabOrder(m_ink, m_plain);
}

void StepBar::setActions(LessonActions actions, TypedBinding typed) {
    m_actions = std::move(actions);
    m_typed = std::move(typed);
}

// A done line outranks the content: whatever card is still there, the button then says Done.
// Otherwise a listening card says Check until it has a verdict and Next after that, and a words
// card does the same only in its listening form.
QString StepBar::mainTitle(const LessonContent& content, bool doneLine) {
    if (doneLine || std::holds_alternative<DoneCard>(content.value) ||
        std::holds_alternative<LessonSummary>(content.value)) {
        return QStringLiteral("Done");
    }
    if (const auto* listen = std::get_if<ListenCard>(&content.value)) {
        return unanswered(listen->verdict) ? QStringLiteral("Check") : QStringLiteral("Next");
    }
    if (const auto* words = std::get_if<WordsCard>(&content.value)) {
        return words->listening && unanswered(words->verdict) ? QStringLiteral("Check")
                                                              : QStringLiteral("Next");
    }
    return QStringLiteral("Next");
}

// True in exactly the cases where mainTitle() says Check. The two have to be changed together, or
// the button would announce one thing and do another.
bool StepBar::mainAnswers(const LessonContent& content, bool doneLine) {
    if (doneLine) {
        return false;
    }
    if (const auto* listen = std::get_if<ListenCard>(&content.value)) {
        return unanswered(listen->verdict);
    }
    if (const auto* words = std::get_if<WordsCard>(&content.value)) {
        return words->listening && unanswered(words->verdict);
    }
    return false;
}

// A words card offers a replay only in its listening form; meet, listen and send cards offer it at
// all times, until a done line takes over.
bool StepBar::showsReplay(const LessonContent& content, bool doneLine) {
    if (doneLine) {
        return false;
    }
    if (const auto* words = std::get_if<WordsCard>(&content.value)) {
        return words->listening;
    }
    return std::holds_alternative<MeetCard>(content.value) ||
           std::holds_alternative<ListenCard>(content.value) ||
           std::holds_alternative<SendCard>(content.value);
}

// Picks the plain button for a summary that can be practised and has something listed in needs.
// The ink button is then hidden, which also turns off pressDefault() and the sweep.
bool StepBar::plainMain(const LessonContent& content) {
    const auto* summary = std::get_if<LessonSummary>(&content.value);
    return summary != nullptr && summary->canPractise && !summary->needs.empty();
}

QPushButton* StepBar::mainButton() const {
    // Asks isHidden() and not isVisible(), because isVisible() is also false while the bar itself
    // is off screen, and the layout would then measure the wrong button.
    return m_ink->isHidden() ? m_plain : static_cast<QPushButton*>(m_ink);
}

void StepBar::set(State state) {
    // An equal state is skipped, but the first one always goes through, even if it equals a
    // default State; otherwise the parts would never get their first titles and visibility.
    if (m_stateSet && state == m_state) {
        return;
    }
    m_stateSet = true;
    m_state = std::move(state);
    const bool doneLine = m_state.doneLine.has_value();
    const LessonContent& content = m_state.content;

    m_replay->setVisible(showsReplay(content, doneLine));
    const bool plain = plainMain(content);
    const QString title = mainTitle(content, doneLine);
    // Exactly one of the two main buttons shows. Both get the title, so the one that appears next
    // is already right.
    m_ink->setVisible(!plain);
    m_plain->setVisible(plain);
    if (m_ink->text() != title) {
        m_ink->setText(title);
        m_ink->updateGeometry();
    }
    if (m_plain->text() != title) {
        m_plain->setText(title);
    }

    const bool summary = std::holds_alternative<LessonSummary>(content.value);
    const bool hinting = m_state.hint.has_value() && !doneLine;
    m_hint->setVisible(hinting);
    if (hinting) {
        LearnDrawing::setText(m_hint, *m_state.hint);
    }
    // The hint takes precedence over the count, and a total of 0 or a summary leaves no count to
    // show.
    const bool counting = !hinting && m_state.total >= 1 && !summary;
    m_progress->setVisible(counting);
    if (counting) {
        // One less while an advance is pending: the count steps when the next item arrives.
        const int shown = m_state.advance ? std::max(0, m_state.done - 1) : m_state.done;
        // With 3 items done and an advance pending the bar shows 2; with 0 done the floor of 0
        // keeps the count from becoming -1.
        m_progress->set(shown, m_state.total);
    }
    const bool closing = doneLine && !std::holds_alternative<DoneCard>(content.value);
    m_doneLine->setVisible(closing);
    if (closing) {
        LearnDrawing::setText(m_doneLine, *m_state.doneLine);
    }

    // The sweep lives exactly while a cue is present; a new item starts it afresh.
    const bool sweeping = m_state.advance && !doneLine && !plain;
    // A state that changes something else, such as the hint, keeps the running sweep, because the
    // item is still the same; rebuilding it here would start the animation over. Clearing
    // m_sweepItem along with the pointer keeps the two in step.
    if (!sweeping || m_sweepItem != m_state.item) {
        delete m_sweep;
        m_sweep = nullptr;
        m_sweepItem.reset();
    }
    if (sweeping && m_sweep == nullptr) {
        // The sweep is a child of the ink button and lies on top of it, which is why none is made
        // while the plain button stands in.
        m_sweep = new AdvanceSweepOverlay(*m_state.advance, m_clock, m_reduceMotion, m_ink);
        m_sweep->show();
        m_sweepItem = m_state.item;
    }
    // Needed even if the bar keeps its size: new titles and visibility change how much room the
    // middle has, and no resize event would follow.
    arrange();
}

// Returns whether the press was taken. animateClick() shows the button pressed and clicks it a
// moment later, so pressMain() runs after this has returned and acts on the state of that moment.
bool StepBar::pressDefault() {
    if (m_ink->isHidden() || !m_ink->isEnabled()) {
        return false;
    }
    m_ink->animateClick();
    return true;
}

void StepBar::pressMain() {
    if (mainAnswers(m_state.content, m_state.doneLine.has_value())) {
        if (m_actions.onAnswer) {
            // The typed text is fetched at the press, not stored beforehand; without a getter the
            // answer is an empty string. If no onAnswer is set, an unanswered card stays where it
            // is and does not fall through to onNext.
            m_actions.onAnswer(m_typed.get ? m_typed.get() : QString());
        }
    } else if (m_actions.onNext) {
        m_actions.onNext();
    }
}

QSize StepBar::sizeHint() const {
    return {minimumSizeHint().width() + 200, barHeight};
}

// Counts the replay button even while it is hidden, so the least width does not jump as cards with
// and without a replay follow each other.
QSize StepBar::minimumSizeHint() const {
    const int sides = m_replay->sizeHint().width() + mainButton()->sizeHint().width();
    return {sides + 2 * spacing, barHeight};
}

void StepBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void StepBar::arrange() {
    const int h = height();
    const QSize replay = m_replay->sizeHint();
    m_replay->setGeometry(0, (h - replay.height()) / 2, replay.width(), replay.height());
    // Both main buttons are placed at the right edge, the hidden one too, so switching between
    // them needs no further move.
    for (QPushButton* button : {static_cast<QPushButton*>(m_ink), m_plain}) {
        const QSize size = button->sizeHint();
        button->setGeometry(width() - size.width(), (h - size.height()) / 2, size.width(),
                            size.height());
    }
    // The middle is centred on the bar and never reaches under the buttons.
    const int side =
        std::max(m_replay->isHidden() ? 0 : replay.width(), mainButton()->sizeHint().width()) +
        spacing;
    const int room = std::max(0, width() - 2 * side);
    const auto centre = [&](QWidget* widget, int wanted) {
        // The progress is drawn whole or not at all; text shrinks and elides.
        const int w = widget == m_progress && wanted > room ? 0 : std::min(wanted, room);
        const int height = std::min(widget->sizeHint().height(), h);
        widget->setGeometry((width() - w) / 2, (h - height) / 2, w, height);
    };
    // The hint is also capped at hintWidth, however wide the bar; the count and the closing line
    // are limited only by the room.
    centre(m_hint, std::min(hintWidth, m_hint->sizeHint().width()));
    centre(m_progress, m_progress->sizeHint().width());
    centre(m_doneLine, m_doneLine->sizeHint().width());
}

} // namespace kestrune
