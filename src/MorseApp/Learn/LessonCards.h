#pragma once

#include "MorseApp/Kit/GlassSheet.h"
#include "MorseApp/Learn/AnswerDraft.h"
#include "MorseApp/Learn/LessonActions.h"
#include "MorseApp/Learn/LessonModel.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace kestrune {

class AccentCheck;
class BleedingTape;
class CodeText;
class GradeStrip;
class Plate;
class QuietButton;
class SignalResolving;
class StripRows;
class SummaryContent;

// The shared frame of the item cards: a glyph side of a fixed width beside an art side on a
// plate, on a glass sheet at most `maximumWidth` wide and exactly `height` high.
class SpecimenCard final : public GlassSheet {
    Q_OBJECT

public:
    static constexpr int maximumWidth = 452;
    static constexpr int plateInset = 6; // the art side's plate, on every side

    SpecimenCard(int height, int glyphWidth, QWidget* glyph, QWidget* art,
                 QWidget* parent = nullptr);
    void setHeight(int height);
    void setGlyphWidth(int width);
    QWidget* glyphSide() const { return m_glyph; }
    // As wide as the card may be; a narrower place gets a narrower card.
    QSize sizeHint() const override;
    Plate* artSide() const { return m_plate; }

private:
    QWidget* m_glyph;
    Plate* m_plate;
};

// A new character: its label, code and rhythm beside its tape, with the feedback line above.
class MeetContent final : public QWidget {
    Q_OBJECT

public:
    static constexpr int prosignSize = 40;

    explicit MeetContent(QWidget* parent = nullptr);
    void set(const MeetCard& card);
    QLabel* line() const { return m_line; }
    QLabel* label() const { return m_label; }
    QWidget* playing() const { return m_playing; }
    SpecimenCard* card() const { return m_card; }

private:
    std::optional<MeetCard> m_shown;
    QLabel* m_line = nullptr;
    QLabel* m_label = nullptr;
    CodeText* m_code = nullptr;
    QLabel* m_beats = nullptr;
    QLabel* m_name = nullptr;
    BleedingTape* m_tape = nullptr;
    QWidget* m_playing = nullptr;
    SpecimenCard* m_card = nullptr;
};

// Something heard: a field for the typed answer while unanswered, then the answer with a check,
// or struck through above what it was; the signal heard beside it.
class AnswerContent final : public QWidget {
    Q_OBJECT

public:
    struct Card {
        QString prompt;
        QString answer;
        std::optional<Verdict> verdict;
        std::optional<QString> reveal;
        std::vector<GlyphFace> prosigns;
        std::vector<GlyphFace> heard;
        int item = 0; // a new number starts the field afresh

        friend bool operator==(const Card&, const Card&) = default;
    };

    static constexpr int struckSize = 15;

    explicit AnswerContent(QWidget* parent = nullptr);
    void setActions(LessonActions actions, TypedBinding typed);
    void set(const Card& card);
    // Another card shows: the field leaves the window's key routing alone.
    void retire();

    // The glyph side's width for the card.
    static int answerWidth(const Card& card);
    // The codes of the heard faces, as the code line shows them.
    static QString codeLine(const std::vector<GlyphFace>& heard);

    QLineEdit* field() const { return m_field; }
    QLabel* header() const { return m_header; }
    QLabel* rightAnswer() const { return m_right; }
    QLabel* struck() const { return m_struck; }
    QLabel* expected() const { return m_expected; }
    const std::vector<QPushButton*>& prosignButtons() const { return m_prosignButtons; }
    SpecimenCard* card() const { return m_card; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void insertSign(const GlyphFace& face);
    void syncField();

    LessonActions m_actions;
    TypedBinding m_typed;
    std::optional<Card> m_shown;
    bool m_wantsFocus = false;
    QLabel* m_header = nullptr;
    QStackedLayout* m_states = nullptr;
    QWidget* m_askPage = nullptr;
    QLineEdit* m_field = nullptr;
    QWidget* m_mark = nullptr;
    QWidget* m_prosignRow = nullptr;
    std::vector<QPushButton*> m_prosignButtons;
    QWidget* m_rightPage = nullptr;
    QLabel* m_right = nullptr;
    QLabel* m_rightCode = nullptr;
    QWidget* m_wrongPage = nullptr;
    QLabel* m_struck = nullptr;
    QLabel* m_expected = nullptr;
    QLabel* m_wrongCode = nullptr;
    SignalResolving* m_signal = nullptr;
    SpecimenCard* m_card = nullptr;
};

// What to key: the target with its code or Show Code, and the grade strips of what was keyed.
class SendContent final : public QWidget {
    Q_OBJECT

public:
    explicit SendContent(QWidget* parent = nullptr);
    void setActions(LessonActions actions) { m_actions = std::move(actions); }
    void set(const GlyphFace& target, bool showsCode, const std::vector<GradeStripModel>& grades);

    QLabel* target() const { return m_target; }
    QuietButton* showCode() const { return m_showCode; }
    CodeText* code() const { return m_code; }
    const std::vector<GradeStrip*>& strips() const;
    QLabel* prompt() const { return m_prompt; }

private:
    LessonActions m_actions;
    QLabel* m_target = nullptr;
    QWidget* m_codeRow = nullptr;
    CodeText* m_code = nullptr;
    QuietButton* m_showCode = nullptr;
    QLabel* m_prompt = nullptr;
    StripRows* m_stripRow = nullptr;
};

// The middle of the lesson and run screens: the card for the content on screen. Each card is
// built once and updated in place. Main thread only.
class LessonContentView final : public QWidget {
    Q_OBJECT

public:
    explicit LessonContentView(QWidget* parent = nullptr);

    void setActions(LessonActions actions, TypedBinding typed);
    void set(const LessonContent& content, int chapter, int item);

    QWidget* shown() const;
    MeetContent* meet() const { return m_meet; }
    AnswerContent* answer() const { return m_answer; }
    SendContent* send() const { return m_send; }
    SummaryContent* summary() const { return m_summary; }
    QLabel* doneText() const { return m_doneText; }

private:
    void showCard(QWidget* card);

    LessonActions m_actions;
    MeetContent* m_meet = nullptr;
    AnswerContent* m_answer = nullptr;
    SendContent* m_send = nullptr;
    SummaryContent* m_summary = nullptr;
    GlassSheet* m_done = nullptr;
    QLabel* m_doneText = nullptr;
};

// Where a screen holds its content view: the view fills the area, or takes its own minimum
// where the area is smaller, from the top, so that it never lays the card over the bar. The
// view lies in a frame over the area and the strip below it as deep as a sheet's lower shadow:
// a short window's card keeps its shadow, which falls on the bar's ground. A widget draws only
// inside its parent, so the frame is a child of the area's parent, stacked just above the area
// and so under the widgets laid out after it (the bar); it is the area's all the same, shown,
// hidden and deleted with it.
class ContentArea final : public QWidget {
    Q_OBJECT

public:
    explicit ContentArea(QWidget* parent);
    ~ContentArea() override;
    LessonContentView* content() const { return m_content; }
    // Sizes the view again; after its content changed.
    void fit();

    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Guarded: the parent deletes its children in their stacking order, the frame perhaps first.
    QPointer<QWidget> m_frame;
    LessonContentView* m_content;
};

} // namespace kestrune
