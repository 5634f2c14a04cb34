/*
 * Draws the lesson screen as a column of three: a header with the chapter, the step names and the
 * end button, the card area, and the step bar. A new LessonModel enters through LessonView::set,
 * which stores it and hands its parts to header, content and bar. Typed text takes the other way,
 * through a binding that reads and writes one draft shared by the card's field and the bar, looked
 * up by the stored model. A change of step also slides the content in.
 */
#include "MorseApp/Learn/LessonView.h"

#include "MorseApp/Kit/PanelInsets.h"
#include "MorseWidgets/Painting.h"
#include "MorseApp/Kit/QuietButton.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Learn/LearnDrawing.h"
#include "MorseApp/Learn/LessonCards.h"
#include "MorseApp/Learn/StepBar.h"
#include "MorseApp/Learn/SummaryContent.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace kestrune {

namespace {

constexpr int checkSize = 9;
constexpr int nameSize = 13;

} // namespace

// StepName

StepName::StepName(LessonStep step, QWidget* parent)
    : QWidget(parent)
    , m_step(step) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // LessonHeader::stepName finds a step by comparing this text with name(step), so the two must
    // stay equal.
    setAccessibleName(name(step));
}

QString StepName::name(LessonStep step) {
    switch (step) {
    case LessonStep::meet:
        return QStringLiteral("Intro");
    case LessonStep::listen:
        return QStringLiteral("Listen");
    case LessonStep::send:
        return QStringLiteral("Letters");
    case LessonStep::words:
        return QStringLiteral("Words");
    }
    return {};
}

QFont StepName::font() const {
    return TypeScale::system(nameSize, m_current ? QFont::DemiBold : QFont::Normal);
}

void StepName::set(bool current, bool done) {
    if (current == m_current && done == m_done) {
        return;
    }
    m_current = current;
    m_done = done;
    setAccessibleDescription(current ? QStringLiteral("Current step")
                             : done  ? QStringLiteral("Done")
                                     : QString());
    // The checkmark of a done step widens the size hint. This notice reaches only a layout; the
    // header places the names by hand and calls arrange() itself.
    updateGeometry();
    update();
}

QSize StepName::sizeHint() const {
    // Measured in the heavier weight even while the name is drawn in the normal one, so becoming
    // current doesn't change the width or shift its neighbours.
    const QFontMetrics metrics(TypeScale::system(nameSize, QFont::DemiBold));
    const int text = metrics.horizontalAdvance(name(m_step)) + 1;
    // A text 40 wide asks for 40, or 52 once done: 9 for the check and 3 for the gap. texts()
    // starts at the same offset, so the two must change together.
    return {text + (m_done ? checkSize + 3 : 0), metrics.height() + 8};
}

std::vector<DrawnText> StepName::texts() const {
    const QFontMetrics metrics(TypeScale::system(nameSize, QFont::DemiBold));
    const int x = m_done ? checkSize + 3 : 0;
    return {DrawnText::placed(name(m_step), font(), QRectF(x, 4, width() - x, metrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter)};
}

void StepName::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_done) {
        LearnDrawing::checkmark(painter,
                                QRectF(0, (height() - checkSize) / 2.0, checkSize, checkSize),
                                Theme::secondaryLabel(), 1.6);
    }
    painter.setFont(font());
    painter.setPen(m_current ? Theme::label()
                   : m_done  ? Theme::secondaryLabel()
                             : Theme::tertiaryLabel());
    for (const DrawnText& text : texts()) {
        painter.drawText(text.room, Qt::AlignLeft | Qt::AlignVCenter, text.text);
    }
    if (m_current) {
        painter.fillPath(Painting::continuousRect(QRectF(0, height() - 2, width(), 2), 1),
                         Theme::accent());
    }
}

// LessonHeader

LessonHeader::LessonHeader(std::function<void()> onEnd, QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(headerHeight);
    m_chapter = LearnDrawing::label({}, TypeScale::bodyEmphasis(), Theme::label(), this);
    m_end = new QuietButton(QStringLiteral("End Lesson"), this);
    connect(m_end, &QPushButton::clicked, this, [onEnd = std::move(onEnd)] {
        if (onEnd) {
            onEnd();
        }
    });
    // Built in lessonOrder, because set() walks both lists with one index.
    for (const LessonStep step : lessonOrder) {
        m_steps.push_back(new StepName(step, this));
    }
}

StepName* LessonHeader::stepName(LessonStep step) const {
    for (StepName* name : m_steps) {
        if (name->accessibleName() == StepName::name(step)) {
            return name;
        }
    }
    return nullptr;
}

void LessonHeader::set(int chapter, std::optional<LessonStep> step,
                       const std::set<LessonStep>& stepsDone) {
    LearnDrawing::setText(m_chapter, QStringLiteral("Chapter %1").arg(chapter));
    for (std::size_t k = 0; k < lessonOrder.size(); ++k) {
        // An empty step equals none of them, so on the summary no name is current and every
        // finished one shows its check.
        const bool current = step == lessonOrder[k];
        m_steps[k]->set(current, !current && stepsDone.contains(lessonOrder[k]));
    }
    // A check that came or went has changed the widths, and no layout places these children.
    arrange();
}

QSize LessonHeader::minimumSizeHint() const {
    int steps = 0;
    for (StepName* name : m_steps) {
        steps += name->sizeHint().width() + stepSpacing;
    }
    // The end button counts twice because the steps are centred: the room it needs on the right is
    // matched on the left, where the chapter goes.
    return {steps + 2 * m_end->sizeHint().width() + 16, headerHeight};
}

void LessonHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void LessonHeader::arrange() {
    const int h = height();
    const QSize end = m_end->sizeHint();
    m_end->setGeometry(width() - end.width(), (h - end.height()) / 2, end.width(), end.height());
    // Starts one gap below zero since the loop adds a gap per name, which leaves gaps only between
    // names: widths of 50, 60, 70 and 60 give 240 plus three gaps.
    int steps = -stepSpacing;
    for (StepName* name : m_steps) {
        steps += name->sizeHint().width() + stepSpacing;
    }
    int x = (width() - steps) / 2;
    // The chapter takes what is left of the left side, never under the steps.
    const int chapterWidth = std::max(0, x - 8);
    // In a header 600 wide with steps 300 wide, x is 150 and the chapter gets at most 142. When
    // the steps leave no room, its width falls to 0.
    m_chapter->setGeometry(0, (h - m_chapter->sizeHint().height()) / 2,
                           std::min(chapterWidth, m_chapter->sizeHint().width()),
                           m_chapter->sizeHint().height());
    for (StepName* name : m_steps) {
        const QSize size = name->sizeHint();
        name->setGeometry(x, (h - size.height()) / 2, size.width(), size.height());
        x += size.width() + stepSpacing;
    }
}

// LessonView

LessonView::LessonView(Clock clock, bool reduceMotion, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(panelInsets());
    column->setSpacing(0);
    m_header = new LessonHeader(
        [this] {
            if (m_onEnd) {
                m_onEnd();
            }
        },
        this);
    column->addWidget(m_header);
    m_area = new ContentArea(this);
    m_content = m_area->content();
    column->addWidget(m_area, 1);
    m_bar = new StepBar(std::move(clock), reduceMotion, this);
    column->addWidget(m_bar);

    m_slide.setDuration(Motion::feedMilliseconds);
    m_slide.setEasingCurve(Motion::feed());
    // The value is the share of the way still to go: at 0.25 the content stands a quarter of
    // `slide` to the right of its place, at opacity 0.75.
    m_slide.setStartValue(1.0);
    m_slide.setEndValue(0.0);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double left = value.toDouble();
        m_content->move(int(slide * left), 0);
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_content->graphicsEffect())) {
            effect->setOpacity(1 - left);
        }
    });
    connect(&m_slide, &QVariantAnimation::finished, this, [this] {
        m_content->move(0, 0);
        // Clearing the effect also deletes it, so the content is drawn directly again. The cast in
        // the handler above therefore has to allow for null.
        m_content->setGraphicsEffect(nullptr);
    });

    // The window's default action: a shortcut of the window while the screen shows, since the
    // focus may rest nowhere once an answered field has gone.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt tells the main Return key from the keypad's Enter, so each needs its own shortcut.
        new QShortcut(QKeySequence(key), this, this, &LessonView::pressDefault, Qt::WindowShortcut);
    }
}

void LessonView::setActions(LessonActions actions, std::function<void()> onEnd) {
    m_actions = actions;
    m_onEnd = std::move(onEnd);
    // Both functions look at m_model when called, not when bound, so they follow the item on
    // screen. Before the first model, reading gives an empty string and writing does nothing.
    TypedBinding typed{[this] {
                           return m_model ? m_draft.read(draftItem(),
                                                         AnswerDraft::answerOf(m_model->content))
                                          : QString();
                       },
                       [this](const QString& text) {
                           if (m_model) {
                               m_draft.write(draftItem(), AnswerDraft::answerOf(m_model->content),
                                             text, m_actions.onTyped);
                           }
                       }};
    m_content->setActions(actions, typed);
    // The last use of both arguments, hence the moves; the content and m_actions have taken their
    // copies above.
    m_bar->setActions(std::move(actions), std::move(typed));
}

// The summary counts as no step, even though the model still carries one. Going from the last step
// to the summary is thus a step change and slides in.
std::optional<LessonStep> LessonView::shownStep(const LessonModel& model) {
    if (std::holds_alternative<LessonSummary>(model.content.value)) {
        return std::nullopt;
    }
    return model.step;
}

AnswerDraft::Item LessonView::draftItem() const {
    return {m_model ? std::optional<LessonStep>(m_model->step) : std::nullopt,
            m_model ? m_model->item : 0};
}

void LessonView::set(const LessonModel& model) {
    // Compared before m_model is overwritten. The first model has no predecessor and appears
    // without a slide.
    const bool stepChanged = m_model && shownStep(*m_model) != shownStep(model);
    // Stored before the content and bar are set, since the typed binding reads the draft through
    // m_model and would otherwise answer for the previous item.
    m_model = model;
    m_header->set(model.chapter, shownStep(model), model.stepsDone);
    m_content->set(model.content, model.chapter, model.item);
    m_area->fit();
    m_bar->set({model.content, model.done, model.total, std::nullopt, model.hint, model.advance,
                model.item});
    if (stepChanged) {
        // A new step (or the summary) comes in from the right; items within a step do not.
        m_slide.stop();
        // Stopping a slide midway doesn't emit finished, so an older effect may still be
        // installed; setGraphicsEffect deletes it. Opacity 0 and the full offset are set before
        // the start, matching the animation's first value.
        auto* effect = new QGraphicsOpacityEffect(m_content);
        effect->setOpacity(0);
        m_content->setGraphicsEffect(effect);
        m_content->move(slide, 0);
        m_slide.start();
    }
}

void LessonView::pressDefault() {
    // A visible summary gets the key first, and the bar gets it only when the summary returns
    // false.
    if (m_content->summary()->isVisible() && m_content->summary()->pressDefault()) {
        return;
    }
    m_bar->pressDefault();
}

} // namespace kestrune
