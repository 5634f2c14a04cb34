#pragma once

#include "MorseWidgets/DrawnText.h"
#include "MorseApp/Kit/TapTarget.h"
#include "MorseApp/Learn/CourseModel.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;

namespace kestrune {

class AccentCheck;
class BleedingTape;
class CourseHint;
class CourseStrip;
class InkButton;

// Where the course map puts things, in points from its top, for a map `height` high.
struct CourseGeometry {
    static constexpr double least = 8;      // the headers' least distance from the top
    static constexpr double header = 18;    // a station's header row
    static constexpr double letters = 40;   // the tape's letter band, above its paper
    static constexpr double paper = 16;     // the tape's paper, and the track under it
    static constexpr double startRow = 40;  // the row of the Start button
    static constexpr double padTop = 10;    // a station's own padding above its header...
    static constexpr double padBottom = 12; // ...and below its Start row
    static constexpr int stationMinimum = 112;
    static constexpr int stationExtra = 28; // beside the tape's marks
    static constexpr int rowPadding = 22;   // before the first station and after the last
    static constexpr double tapeUnit = 3;
    static constexpr double tapeMinSlot = 24;
    static constexpr double tapeGapUnits = 3;

    // The stations' headers start here: the stations sit in the middle of a tall map.
    static double headerTop(double height);
    // The track's top edge: under the paper of every station's tape.
    static double trackTop(double height);
    // A station's width for its faces' tape.
    static int stationWidth(const std::vector<GlyphFace>& faces);
};

// One chapter of the course map: its number and state in a header, the Morse of the characters
// it introduces on a tape, and for the current chapter a Start button. A click on a station
// other than the current one is a tap (its lesson, or the locked action); locked stations are
// dimmed and carry their hint as a tooltip. Main thread only.
class ChapterStation final : public TapTarget, public DrawsText {
    Q_OBJECT

public:
    ChapterStation(ChapterCard chapter, int mapHeight, QWidget* parent = nullptr);

    // Called by the Start button of the current chapter.
    std::function<void()> onStart;
    // The pointer entered (true) or left (false) the station.
    std::function<void(bool inside)> onHover;

    const ChapterCard& chapter() const { return m_chapter; }
    // In place: the tape, the header and the button follow.
    void setChapter(ChapterCard chapter);
    void setMapHeight(int height);

    InkButton* startButton() const { return m_start; }
    BleedingTape* tape() const { return m_tape; }

    // What assistive technology reads for the station.
    static QString accessibility(const ChapterCard& chapter);

    QSize sizeHint() const override;
    // The header's title.
    std::vector<DrawnText> texts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refresh();
    void relayout();

    ChapterCard m_chapter;
    int m_mapHeight = 0;
    BleedingTape* m_tape = nullptr;
    InkButton* m_start = nullptr;
    AccentCheck* m_check = nullptr;
};

// The course map: the twenty chapters as stations along one tape that scrolls sideways, with a
// line at the bottom that explains the next lock (or the one under the pointer), or, once
// nothing is locked, offers the model's suggestion. Keeps only the chapter under the pointer;
// a new model updates the stations in place. Return starts the current chapter. Main thread
// only.
class CourseView final : public QWidget {
    Q_OBJECT

public:
    explicit CourseView(CourseModel model = {}, QWidget* parent = nullptr);
    ~CourseView() override;

    std::function<void(int chapter)> onStart;
    std::function<void(int chapter)> onLocked;
    std::function<void()> onSuggestion;

    const CourseModel& model() const { return m_model; }
    void setModel(CourseModel model);

    // The chapter under the pointer, as the stations report it.
    std::optional<int> hovered() const { return m_hovered; }
    void hover(int chapter, bool inside);
    // The lock explained at the bottom: the hovered locked chapter's, else the first locked one's.
    std::optional<QString> shownHint() const;

    int stationCount() const { return static_cast<int>(m_stations.size()); }
    ChapterStation* station(int index) const { return m_stations.at(index); }
    QScrollArea* scroller() const { return m_scroll; }
    // The bottom line (hint or suggestion), and whether it is a button.
    CourseHint* hintView() const { return m_hint; }

    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void relayout();
    void refreshHint();
    void scrollToCurrent();
    void tapped(int chapter);

    CourseModel m_model;
    std::optional<int> m_hovered;
    QScrollArea* m_scroll = nullptr;
    CourseStrip* m_strip = nullptr;
    std::vector<ChapterStation*> m_stations;
    CourseHint* m_hint = nullptr;
    bool m_scrolled = false;
};

// The capsule at the bottom of the course map: a lock and the hint, or the suggestion with an
// ear as a button (a click runs `onClick`; it never takes the keyboard focus). Fades in and out
// unless the desktop asks for less motion. Main thread only.
class CourseHint final : public TapTarget, public DrawsText {
    Q_OBJECT

public:
    enum class Kind { lock, suggestion };

    explicit CourseHint(QWidget* parent = nullptr);

    // None hides the capsule.
    void setHint(std::optional<Kind> kind, const QString& text);
    std::optional<Kind> kind() const { return m_kind; }
    QString text() const { return m_text; }

    QSize sizeHint() const override;
    // The hint in the capsule, ending in "…" where the capsule is too short.
    std::vector<DrawnText> texts() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<Kind> m_kind;
    QString m_text;
};

} // namespace kestrune
