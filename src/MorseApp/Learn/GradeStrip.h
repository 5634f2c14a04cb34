#pragma once

#include "MorseWidgets/DrawnText.h"
#include "MorseApp/Learn/GradeStripModel.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace kestrune {

// How one keyed letter was graded: each expected element as a faint pill of its ideal length,
// the keyed element over it at its measured length (solid in time, hollow when not), "short" or
// "long" under each mistimed element, and a line with a check for a right letter, what a wrong
// one was read as, and the speed. Announced as one sentence. Main thread only.
class GradeStrip final : public QWidget, public DrawsText {
    Q_OBJECT

public:
    // Where one element is drawn, in points.
    struct Slot {
        double x = 0;
        double expected = 0; // width of the ideal element; 0 without one
        double sent = 0;     // width of the keyed element; 0 without one

        friend bool operator==(const Slot&, const Slot&) = default;
    };

    static constexpr int labelFontSize = 10;
    static constexpr int labelOffset = 9; // label centre below the pills
    static constexpr int labelPadding = 14;
    static constexpr int lineSpacing = 6;
    static constexpr int checkSize = 12;

    GradeStrip(GradeStripModel model, double unit, double height, QWidget* parent = nullptr);

    // Redraws only when something changed.
    void set(GradeStripModel model, double unit, double height);
    const GradeStripModel& model() const { return m_model; }

    static std::vector<Slot> slotsOf(const std::vector<GradeStripModel::Element>& elements,
                                     double unit);
    // The pills' width: 0 without elements.
    static double stripWidth(const std::vector<Slot>& places);
    // How far the timing labels, each whole and centred on its slot, reach before the first
    // pill and past the last one.
    struct Reach {
        double before = 0;
        double after = 0;

        friend bool operator==(const Reach&, const Reach&) = default;
    };
    static Reach labelReach(const GradeStripModel& model, double unit);
    static QFont labelFont();
    // "short" or "long" under a mistimed element that has both an expected and a keyed part.
    static std::optional<QString> timingLabel(const GradeStripModel::Element& element);
    static QString accessibleLabel(const GradeStripModel& model);
    // What a wrong letter was keyed as: "That was " and the keyed code's label, or the code
    // itself when it makes no character; none for a right letter or when nothing was keyed.
    static std::optional<QString> keyedLine(const GradeStripModel& model);
    // The line under the pills: the keyed line and the speed; in the small strips of a word,
    // where room is short, the keyed letter alone stands for the keyed line.
    static QString line(const GradeStripModel& model, bool small);

    // Each text the strip draws (the timing labels, the line under the pills) in its
    // rectangle at its natural size; the strip is their room.
    std::vector<DrawnText> texts() const override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double canvasHeight() const;
    // The strips of a word are drawn small, several side by side.
    bool small() const { return m_unit < smallUnit; }
    static constexpr double smallUnit = 10;

    GradeStripModel m_model;
    double m_unit = 0;
    double m_height = 0;
};

} // namespace kestrune
