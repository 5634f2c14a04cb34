#pragma once

#include "MorseWidgets/DrawnText.h"
#include "MorseApp/Learn/AnswerDraft.h"
#include "MorseApp/Learn/LessonActions.h"
#include "MorseApp/Learn/LessonModel.h"
#include "MorseCore/Clock.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>

class QLabel;

namespace kestrune {

class ContentArea;
class LessonContentView;
class QuietButton;
class StepBar;

// One step's name in the lesson header: a check when done, the name, an accent line under the
// current one.
class StepName final : public QWidget, public DrawsText {
    Q_OBJECT

public:
    explicit StepName(LessonStep step, QWidget* parent = nullptr);
    void set(bool current, bool done);
    static QString name(LessonStep step);
    bool current() const { return m_current; }
    bool done() const { return m_done; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The step's name.
    std::vector<DrawnText> texts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;

    LessonStep m_step;
    bool m_current = false;
    bool m_done = false;
};

// The lesson's header: the chapter, the steps in lesson order and End Lesson.
class LessonHeader final : public QWidget {
    Q_OBJECT

public:
    static constexpr int headerHeight = 28;
    static constexpr int stepSpacing = 18;

    LessonHeader(std::function<void()> onEnd, QWidget* parent = nullptr);
    void set(int chapter, std::optional<LessonStep> step, const std::set<LessonStep>& stepsDone);
    StepName* stepName(LessonStep step) const;
    QuietButton* endButton() const { return m_end; }
    QLabel* chapterLabel() const { return m_chapter; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    QLabel* m_chapter = nullptr;
    QuietButton* m_end = nullptr;
    std::vector<StepName*> m_steps;
};

// The lesson screen: header, the item's card and the step bar, all from one published lesson
// model; the only state of its own is the answer being typed. Return presses the bar's main
// button, or the summary's Practise These when that takes it. Main thread only.
class LessonView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int slide = 24; // points the content comes in from

    LessonView(Clock clock, bool reduceMotion, QWidget* parent = nullptr);

    void setActions(LessonActions actions, std::function<void()> onEnd);
    void set(const LessonModel& model);

    // The step the content belongs to: none on the summary.
    static std::optional<LessonStep> shownStep(const LessonModel& model);

    LessonHeader* header() const { return m_header; }
    LessonContentView* content() const { return m_content; }
    StepBar* stepBar() const { return m_bar; }
    const AnswerDraft& draft() const { return m_draft; }
    // True while a new step's content slides in.
    bool sliding() const { return m_slide.state() == QAbstractAnimation::Running; }
    // The window's default action (Return).
    void pressDefault();

private:
    AnswerDraft::Item draftItem() const;

    LessonActions m_actions;
    std::function<void()> m_onEnd;
    std::optional<LessonModel> m_model;
    AnswerDraft m_draft;
    LessonHeader* m_header = nullptr;
    ContentArea* m_area = nullptr;
    LessonContentView* m_content = nullptr;
    StepBar* m_bar = nullptr;
    QVariantAnimation m_slide;
};

} // namespace kestrune
