#pragma once

#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Learn/AnswerDraft.h"
#include "MorseApp/Learn/LessonActions.h"
#include "MorseApp/Learn/PracticeModel.h"
#include "MorseCore/Clock.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kestrune {

class BleedingTape;
class ContentArea;
class InkButton;
class LessonContentView;
class QuietButton;
class StepBar;

// What the practice screen calls.
struct PracticeActions {
    std::function<void()> onDaily;
    std::function<void(DrillMode)> onDrill;
    std::function<void(DrillContent)> onContent;
    std::function<void(bool)> onEarOnly;
    std::function<void(const MorseTiming&)> onSpeed;
    std::function<void()> onEnd;
    std::function<void(int chapter)> onStartChapter;
    LessonActions lesson;
};

// One card of the chooser: its art on a plate (with an optional tag), its title with Start, and
// a line under them.
class PracticeSheet final : public GlassSheet {
    Q_OBJECT

public:
    PracticeSheet(const QString& title, bool primary, std::optional<QString> tag,
                  std::optional<QString> name, QWidget* art, std::function<void()> action,
                  QWidget* parent = nullptr);
    void set(const QString& line, bool enabled);
    QPushButton* start() const { return m_start; }
    QLabel* line() const { return m_line; }

private:
    QPushButton* m_start = nullptr;
    QLabel* m_line = nullptr;
};

// A small clock face beside "n characters to review".
class DailyDial final : public QWidget {
    Q_OBJECT

public:
    DailyDial(int count, double size, QWidget* parent = nullptr);
    void setCount(int count);
    QLabel* text() const { return m_text; }

private:
    QLabel* m_text = nullptr;
};

// What the drills are made of, ear only, and the speeds.
class DrillOptions final : public QWidget {
    Q_OBJECT

public:
    static QString contentName(DrillContent content);
    // The stored timing for a new character speed or a new spacing.
    static MorseTiming speedChanged(const MorseTiming& speed, int wpm);
    static MorseTiming spacingChanged(const MorseTiming& speed, int effective);
    static int spacingMaximum(double wpm);

    explicit DrillOptions(QWidget* parent = nullptr);
    void setActions(std::function<void(DrillContent)> onContent,
                    std::function<void(bool)> onEarOnly,
                    std::function<void(const MorseTiming&)> onSpeed);
    void set(const PracticeModel& model);

    QComboBox* contents() const { return m_contents; }
    QCheckBox* earOnly() const { return m_earOnly; }
    QSpinBox* speed() const { return m_speed; }
    QSpinBox* spacing() const { return m_spacing; }

private:
    std::function<void(DrillContent)> m_onContent;
    std::function<void(bool)> m_onEarOnly;
    std::function<void(const MorseTiming&)> m_onSpeed;
    MorseTiming m_timing;
    bool m_updating = false;
    QComboBox* m_contents = nullptr;
    QCheckBox* m_earOnly = nullptr;
    QSpinBox* m_speed = nullptr;
    QSpinBox* m_spacing = nullptr;
};

// The card of a chapter that focus practice opened.
class ChapterOpened final : public GlassSheet {
    Q_OBJECT

public:
    explicit ChapterOpened(QWidget* parent = nullptr);
    void setChapter(int chapter);
    // The characters the chapter introduces; none for a number that names no chapter.
    static std::vector<GlyphFace> chapterFaces(int chapter);
    QLabel* text() const { return m_text; }

private:
    BleedingTape* m_tape = nullptr;
    QLabel* m_text = nullptr;
};

// A running practice: the title, the review clock and End over the item and its step bar, or
// the opened chapter with Done and Start Chapter. Keeps the answer being typed. Main thread only.
class PracticeRunView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int clockWidth = 120;

    PracticeRunView(Clock clock, bool reduceMotion, QWidget* parent = nullptr);
    void setActions(const PracticeActions& actions);
    void set(const PracticeRun& run);

    // The review clock's text ("1:05 of 5:00") and its bar's filled share.
    static QString clockText(double elapsed, double limit);
    static double clockFill(double elapsed, double limit);

    QLabel* title() const { return m_title; }
    QuietButton* endButton() const { return m_end; }
    QWidget* reviewClock() const { return m_clock; }
    LessonContentView* content() const { return m_content; }
    StepBar* stepBar() const { return m_bar; }
    ChapterOpened* opened() const { return m_opened; }
    InkButton* startChapter() const { return m_startChapter; }
    const AnswerDraft& draft() const { return m_draft; }
    void pressDefault();

private:
    AnswerDraft::Item draftItem() const;

    PracticeActions m_actions;
    std::optional<PracticeRun> m_run;
    AnswerDraft m_draft;
    QLabel* m_title = nullptr;
    QuietButton* m_end = nullptr;
    QWidget* m_clock = nullptr;
    ContentArea* m_area = nullptr;
    LessonContentView* m_content = nullptr;
    StepBar* m_bar = nullptr;
    QWidget* m_openedPage = nullptr;
    ChapterOpened* m_opened = nullptr;
    QPushButton* m_done = nullptr;
    InkButton* m_startChapter = nullptr;
};

// The Learn tab's practice page: the chooser, or the run while one is on.
class PracticeView final : public QWidget {
    Q_OBJECT

public:
    PracticeView(Clock clock, bool reduceMotion, QWidget* parent = nullptr);
    void setActions(PracticeActions actions);
    void set(const PracticeModel& model);

    // Something to practise: a daily set, or letters to drill.
    static bool canPractise(const PracticeModel& model);

    PracticeSheet* daily() const { return m_daily; }
    PracticeSheet* sending() const { return m_sending; }
    PracticeSheet* listening() const { return m_listening; }
    DailyDial* dial() const { return m_dial; }
    DrillOptions* options() const { return m_options; }
    PracticeRunView* run() const { return m_run; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Places the cards and the options: the sheets 10 points apart inside the panel's insets,
    // their shadows reaching into the insets and under the neighbouring sheet.
    void layoutChooser();

    PracticeActions m_actions;
    QWidget* m_chooser = nullptr;
    PracticeSheet* m_daily = nullptr;
    PracticeSheet* m_sending = nullptr;
    PracticeSheet* m_listening = nullptr;
    DailyDial* m_dial = nullptr;
    DrillOptions* m_options = nullptr;
    PracticeRunView* m_run = nullptr;
};

} // namespace kestrune
