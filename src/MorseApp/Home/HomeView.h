#pragma once

#include "MorseApp/Kit/ChapterCard.h"
#include "MorseApp/Kit/TapTarget.h"
#include "MorseCore/Pillar.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace kestrune {

class BleedingTape;
class GlassSheet;
struct Course;
class InkButton;
struct LearnProgress;

// What the home screen shows: the chapter to take next, the practice that would open the next
// chapter, and whether the course is done. A plain value, built anew for every record.
struct HomeModel {
    ChapterCard suggested; // always current
    std::optional<FocusCard> focus;
    bool courseDone = false;

    friend bool operator==(const HomeModel&, const HomeModel&) = default;

    static HomeModel suggesting(const LearnProgress& progress, const Course& course);
};

// One pillar's sheet: an illustration on a plate above a caption row with the title, a line and a
// trailing control, on a glass sheet. A click anywhere on it runs its action; Tab reaches it,
// and then the sheet shows the focus ring. Main thread only.
class PillarSheet final : public TapTarget {
    Q_OBJECT

public:
    // `art` and `trailing` become the sheet's; `combined` reads it as one element.
    PillarSheet(const QString& title, QWidget* art, QWidget* trailing, QWidget* parent = nullptr);

    void setLine(const QString& line, int lines, bool combined);
    // The whole line, however much of it shows.
    QString line() const { return m_fullLine; }
    int lines() const { return m_lines; }
    QLabel* lineLabel() const { return m_line; }
    QWidget* art() const { return m_art; }
    QWidget* trailing() const { return m_trailing; }
    // Swaps the trailing control; the old one is deleted.
    void setTrailing(QWidget* trailing);
    // The lines `line` takes whole in the line's room at the least size it shrinks to.
    int leastLines(const QString& line) const;
    // Called when the line's room changed.
    std::function<void()> onLineRoom;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void fitLine();

    GlassSheet* m_sheet = nullptr;
    QWidget* m_art = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_line = nullptr;
    QWidget* m_trailing = nullptr;
    QHBoxLayout* m_caption = nullptr;
    int m_lines = 1;
    QString m_fullLine;
};

// The home screen: three equal sheets, Learn, Write and Transcribe. The Learn sheet names the
// chapter to take next, or the characters to practise before the next one opens, and carries a
// Start button (Return presses it); the others lead to their tabs. Tab goes through them in
// reading order: the Learn sheet, its Start button, Write, Transcribe. Follows a new model in
// place. Main thread only.
class HomeView final : public QWidget {
    Q_OBJECT

public:
    explicit HomeView(HomeModel model = {}, QWidget* parent = nullptr);
    ~HomeView() override;

    std::function<void()> onStart;
    std::function<void(Pillar)> onPillar;

    const HomeModel& model() const { return m_model; }
    void setModel(HomeModel model);

    // The characters of `text` that have a code, labelled as written.
    static std::vector<GlyphFace> faces(const QString& text);
    static const std::vector<GlyphFace>& hello();
    static const std::vector<GlyphFace>& cq();

    // The Learn sheet's line.
    static QString chapterLine(const HomeModel& model);
    // The faces the Learn sheet's tape shows.
    static std::vector<GlyphFace> learnFaces(const HomeModel& model);
    // The lines every sheet's line is given, at least; more where the Learn line would not be
    // whole in them.
    static int lines(const HomeModel& model);

    PillarSheet* sheet(Pillar pillar) const;
    // The Start button; none when the course is done and nothing is to be practised.
    InkButton* startButton() const { return m_start; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void start();
    bool chevronOnly() const;
    int shownLines() const;

    HomeModel m_model;
    PillarSheet* m_learn = nullptr;
    PillarSheet* m_write = nullptr;
    PillarSheet* m_transcribe = nullptr;
    BleedingTape* m_learnTape = nullptr;
    InkButton* m_start = nullptr;
};

} // namespace kestrune
