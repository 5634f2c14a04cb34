#pragma once

#include "MorseApp/Learn/AnswerDraft.h"
#include "MorseApp/Learn/LessonActions.h"
#include "MorseApp/Learn/LessonModel.h"
#include "MorseCore/Clock.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace kestrune {

class AdvanceSweepOverlay;
class InkButton;
class QuietButton;
class StepProgress;

// The bar under an item: Play Again, the step's progress or a coaching hint in the middle, and
// the main button that checks an answer or moves on, with the advance sweep over it. A closing
// line replaces the middle and the replay button. Updates in place. Main thread only.
class StepBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 36;
    static constexpr int hintWidth = 290;
    static constexpr int spacing = 8;

    struct State {
        LessonContent content;
        int done = 0;
        int total = 0;
        std::optional<QString> doneLine;
        std::optional<QString> hint;
        std::optional<AdvanceCue> advance;
        int item = 0;

        friend bool operator==(const State&, const State&) = default;
    };

    StepBar(Clock clock, bool reduceMotion, QWidget* parent = nullptr);

    void setActions(LessonActions actions, TypedBinding typed);
    void set(State state);
    const State& state() const { return m_state; }

    // What the main button reads and does.
    static QString mainTitle(const LessonContent& content, bool doneLine);
    static bool mainAnswers(const LessonContent& content, bool doneLine);
    static bool showsReplay(const LessonContent& content, bool doneLine);
    // The summary's own button takes Return; the main button is then a plain one.
    static bool plainMain(const LessonContent& content);

    // The window's default action when the main button holds it; false when it does not.
    bool pressDefault();
    QPushButton* mainButton() const;
    QuietButton* replayButton() const { return m_replay; }
    StepProgress* progress() const { return m_progress; }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* doneLabel() const { return m_doneLine; }
    AdvanceSweepOverlay* sweep() const { return m_sweep; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void pressMain();
    void arrange();

    Clock m_clock;
    bool m_reduceMotion = false;
    LessonActions m_actions;
    TypedBinding m_typed;
    State m_state;
    bool m_stateSet = false;
    QuietButton* m_replay = nullptr;
    InkButton* m_ink = nullptr;
    QPushButton* m_plain = nullptr;
    QLabel* m_hint = nullptr;
    StepProgress* m_progress = nullptr;
    QLabel* m_doneLine = nullptr;
    AdvanceSweepOverlay* m_sweep = nullptr;
    std::optional<int> m_sweepItem;
};

} // namespace kestrune
