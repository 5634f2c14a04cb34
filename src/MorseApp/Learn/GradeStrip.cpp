/*
 * Lays out and paints the graded timing of one keyed letter, with a line of text under the pills.
 * slotsOf turns the elements into horizontal places, and the width, the reach of the labels, the
 * size hint, the painting and the text rectangles are worked out from those places. Nothing laid
 * out is cached: it is computed again from the model, unit and height, which set replaces
 * together. A change to the spacing in sizeHint, paintEvent or texts therefore has to be matched
 * in the other two, or texts and pills drift apart.
 */
#include "MorseApp/Learn/GradeStrip.h"

#include "MorseApp/Kit/AccentCheck.h"
#include "MorseApp/Kit/Copy.h"
#include "MorseWidgets/Painting.h"
#include "MorseWidgets/TabularDigits.h"
#include "MorseWidgets/Theme.h"
#include "MorseCore/Course.h"
#include "MorseCore/MorseString.h"
#include "MorseCore/MorseTable.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

QFont speedFont() {
    return TypeScale::caption();
}

// Shared by keyedLine, which puts it in front, and line, which cuts it off again by its length.
QString keyedPrefix() {
    return QStringLiteral("That was ");
}

} // namespace

GradeStrip::GradeStrip(GradeStripModel model, double unit, double height, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(model))
    , m_unit(unit)
    , m_height(height) {
    // With a fixed policy a layout gives the widget its sizeHint, so a change of content has to go
    // through updateGeometry to get new room.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleLabel(m_model));
}

void GradeStrip::set(GradeStripModel model, double unit, double height) {
    if (model == m_model && unit == m_unit && height == m_height) {
        return;
    }
    m_model = std::move(model);
    m_unit = unit;
    m_height = height;
    setAccessibleName(accessibleLabel(m_model));
    // The size hint depends on the model, unit and height, so the layout is told as well as the
    // painting.
    updateGeometry();
    update();
}

std::vector<GradeStrip::Slot>
GradeStrip::slotsOf(const std::vector<GradeStripModel::Element>& elements, double unit) {
    std::vector<Slot> result;
    result.reserve(elements.size());
    double x = 0;
    for (const auto& element : elements) {
        Slot slot;
        slot.x = x;
        if (element.expected) {
            slot.expected = (*element.expected == MorseSymbol::dit ? 1 : 3) * unit;
        }
        if (element.sent) {
            slot.sent = element.units * unit;
        }
        result.push_back(slot);
        // The wider of the two pills decides where the next slot starts, with a gap of one unit
        // after it. At unit 10, a dit keyed at 1.5 units has expected 10 and sent 15, so the next
        // slot starts at 25.
        x += std::max(slot.expected, slot.sent) + unit;
    }
    return result;
}

double GradeStrip::stripWidth(const std::vector<Slot>& places) {
    if (places.empty()) {
        return 0;
    }
    const Slot& last = places.back();
    // The gap after the last element is not counted. If a dah keyed at 2.5 units starts at 25 with
    // unit 10, the width is 25 + 30 = 55.
    return std::max(0.0, last.x + std::max(last.expected, last.sent));
}

QFont GradeStrip::labelFont() {
    return TypeScale::system(labelFontSize);
}

GradeStrip::Reach GradeStrip::labelReach(const GradeStripModel& model, double unit) {
    const std::vector<Slot> places = slotsOf(model.elements, unit);
    const double width = stripWidth(places);
    const QFontMetricsF metrics(labelFont());
    Reach reach;
    for (std::size_t k = 0; k < places.size(); ++k) {
        if (const auto label = timingLabel(model.elements[k])) {
            const double half = metrics.horizontalAdvance(*label) / 2;
            const double centre = places[k].x + std::max(places[k].expected, places[k].sent) / 2;
            // Positive only where the label is wider than its place allows. A label 24 wide on a
            // lone 10 wide slot has half 12 and centre 5, so it reaches 7 before the strip and 5 +
            // 12 - 10 = 7 after it.
            reach.before = std::max(reach.before, half - centre);
            reach.after = std::max(reach.after, centre + half - width);
        }
    }
    return reach;
}

std::optional<QString> GradeStrip::timingLabel(const GradeStripModel::Element& element) {
    // An added or left-out element has no pair of lengths to compare, so it gets no word even when
    // it is out of band.
    if (element.inBand || !element.expected || !element.sent) {
        return std::nullopt;
    }
    const double ideal = *element.expected == MorseSymbol::dit ? 1 : 3;
    // The element is already known to be out of band; the comparison only picks the direction.
    return element.units < ideal ? QStringLiteral("short") : QStringLiteral("long");
}

QString GradeStrip::accessibleLabel(const GradeStripModel& model) {
    // Counts by inBand alone, so it can exceed the number of "short" and "long" labels.
    const auto off = std::ranges::count_if(model.elements, [](const auto& e) { return !e.inBand; });
    return Copy::Lesson::grade(model.correct, int(off), model.wpm);
}

std::optional<QString> GradeStrip::keyedLine(const GradeStripModel& model) {
    if (model.correct) {
        return std::nullopt;
    }
    // Rebuilds the code from what was sent; left-out elements are skipped and added ones are kept.
    MorseCode keyed;
    for (const auto& element : model.elements) {
        if (element.sent) {
            keyed.push_back(*element.sent);
        }
    }
    if (keyed.empty()) {
        return std::nullopt;
    }
    const std::optional<MorseGlyph> glyph = MorseTable::glyph(keyed);
    return keyedPrefix() + (glyph ? Course::label(*glyph) : MorseString::of(keyed));
}

QString GradeStrip::line(const GradeStripModel& model, bool small) {
    const std::optional<QString> keyed = keyedLine(model);
    // A right letter, or a wrong one with nothing keyed, leaves just the speed.
    if (!keyed) {
        return Copy::Write::wpm(model.wpm);
    }
    const QString said = small ? keyed->mid(keyedPrefix().size()) : *keyed;
    return said + QStringLiteral(" \u00B7 ") + Copy::Write::wpm(model.wpm);
}

double GradeStrip::canvasHeight() const {
    const bool labelled = std::ranges::any_of(
        m_model.elements, [](const auto& e) { return timingLabel(e).has_value(); });
    // The room for labels is added once for the whole strip, and the line of text moves down by
    // the same amount.
    return m_height + (labelled ? labelPadding : 0);
}

QSize GradeStrip::sizeHint() const {
    const double strip = stripWidth(slotsOf(m_model.elements, m_unit));
    const QFontMetrics metrics(speedFont());
    // Rounded up with one point to spare; a right letter also needs the check and a gap of 5
    // before the text, the same offset that texts uses.
    const int line =
        int(std::ceil(TabularDigits::width(GradeStrip::line(m_model, small()), speedFont()))) + 1 +
        (m_model.correct ? checkSize + 5 : 0);
    const Reach reach = labelReach(m_model, m_unit);
    // Labels may stick out on both sides of the pills, and the text line may be wider than either;
    // an empty strip still gets a width of at least 1.
    const int widest = std::max({int(std::ceil(reach.before + strip + reach.after)), line, 1});
    const int height =
        int(std::ceil(canvasHeight())) + lineSpacing + std::max(metrics.height(), checkSize);
    return {widest, height};
}

void GradeStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<Slot> places = slotsOf(m_model.elements, m_unit);
    // A label wider than its slot at the start gets its room before the first pill.
    painter.save();
    painter.translate(labelReach(m_model, m_unit).before, 0);
    const QColor ink = Theme::ink();
    QColor faint = ink;
    faint.setAlphaF(0.1f);
    for (std::size_t k = 0; k < places.size(); ++k) {
        const Slot& slot = places[k];
        const auto& element = m_model.elements[k];
        if (slot.expected > 0) {
            painter.fillPath(
                Painting::continuousRect(QRectF(slot.x, 0, slot.expected, m_height), m_height / 2),
                faint);
        }
        if (slot.sent > 0) {
            const QRectF pill(slot.x, 0, slot.sent, m_height);
            if (element.inBand) {
                painter.fillPath(Painting::continuousRect(pill, m_height / 2), ink);
            } else {
                painter.setPen(QPen(ink, 1));
                painter.setBrush(Qt::NoBrush);
                // The outline is 1 wide and centred on its path, so the path is inset by half of
                // that to stay within the pill. The radius shrinks along with it and is held at 0
                // for very low strips.
                painter.drawPath(Painting::continuousRect(pill.adjusted(0.5, 0.5, -0.5, -0.5),
                                                          std::max(0.0, m_height / 2 - 0.5)));
            }
        }
    }
    // Ends the shift for the labels: the check starts at the left edge, and texts adds the same
    // lead to its own rectangles.
    painter.restore();
    const double lineTop = canvasHeight() + lineSpacing;
    const double lineHeight = std::max(QFontMetrics(speedFont()).height(), checkSize);
    if (m_model.correct) {
        painter.save();
        // Centres the check in the line's height, which is the larger of the font's height and the
        // check's.
        painter.translate(0, lineTop + (lineHeight - checkSize) / 2);
        AccentCheck::paint(painter, QSizeF(checkSize, checkSize),
                           AccentCheck::Model{.size = checkSize});
        painter.restore();
    }
    painter.setPen(Theme::secondaryLabel());
    for (const DrawnText& text : texts()) {
        text.paint(painter);
    }
}

std::vector<DrawnText> GradeStrip::texts() const {
    std::vector<DrawnText> texts;
    const std::vector<Slot> places = slotsOf(m_model.elements, m_unit);
    // Must equal the shift paintEvent gives the pills, or the labels would not sit under them.
    const double lead = labelReach(m_model, m_unit).before;
    const QFontMetricsF labels(labelFont());
    for (std::size_t k = 0; k < places.size(); ++k) {
        if (const auto label = timingLabel(m_model.elements[k])) {
            const double width = labels.horizontalAdvance(*label);
            const double centre =
                lead + places[k].x + std::max(places[k].expected, places[k].sent) / 2;
            texts.push_back(DrawnText::of(*label, labelFont(),
                                          QRectF(centre - width / 2,
                                                 m_height + labelOffset - labels.height() / 2,
                                                 width, labels.height()),
                                          rect()));
        }
    }
    const double x = m_model.correct ? checkSize + 5 : 0;
    const double lineHeight = std::max<double>(QFontMetrics(speedFont()).height(), checkSize);
    texts.push_back(TabularDigits::placed(
        line(m_model, small()), speedFont(),
        QRectF(x, canvasHeight() + lineSpacing, std::max(0.0, width() - x), lineHeight),
        Qt::AlignLeft | Qt::AlignVCenter));
    return texts;
}

} // namespace kestrune
