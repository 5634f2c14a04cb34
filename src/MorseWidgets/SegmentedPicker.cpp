/*
 * Draws a row of titled segments on a plate and keeps at most one of them chosen. An exclusive
 * button group holds the choice, with each segment's index as its id, so selected() reads it
 * straight from there. Clicks arrive through the group and arrow keys through choose; both change
 * the choice first and then call onChoose, while setSelected and clearSelection change it without
 * that call. The style decides whether the picker or its segments take the keyboard focus.
 */
#include "MorseWidgets/SegmentedPicker.h"

#include "MorseWidgets/FocusRing.h"
#include "MorseWidgets/DrawnText.h"
#include "MorseWidgets/Painting.h"
#include "MorseWidgets/Theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

namespace kestrune {

namespace {

constexpr int inset = 2; // points between the plate's edge and the segments
constexpr qreal segmentRadius = 5;

// One titled choice; the chosen one is filled with the accent.
class Segment final : public QAbstractButton, public DrawsText {
public:
    Segment(const QString& title, const SegmentedPicker::Style& style, QWidget* parent)
        : QAbstractButton(parent)
        , m_style(style) {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        // Unless each segment is a stop, the picker takes the focus.
        setFocusPolicy(style.segmentStops ? Qt::TabFocus : Qt::NoFocus);
        setFont(TypeScale::body());
    }

    QSize sizeHint() const override {
        // With a padding of 10 and a minimum of 50, a title 24 wide needs 44 and gets 50, while
        // one 40 wide gets 60. The height leaves the inset free above and below.
        const int advance = QFontMetrics(font()).horizontalAdvance(text());
        return {std::max(advance + 2 * m_style.segmentPadding, m_style.minimumSegment),
                m_style.height - 2 * inset};
    }

    // The same placement that paintEvent draws from, so the text reported here matches the text on
    // screen.
    std::vector<DrawnText> texts() const override { return {title()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Chosen wins over pressed: the hairline fill shows only while a segment that is not
        // chosen is held down.
        if (isChecked()) {
            painter.fillPath(Painting::continuousRect(frame, segmentRadius), Theme::accent());
        } else if (isDown()) {
            painter.fillPath(Painting::continuousRect(frame, segmentRadius), Theme::hairline());
        }
        // The style's ink if it sets one, otherwise the palette's colour for highlighted text. It
        // serves both the title and the focus ring of a chosen segment.
        const QColor chosen =
            m_style.chosenInk.value_or(palette().color(QPalette::HighlightedText));
        if (hasFocus()) {
            // On the accent of the chosen segment the ring takes the title's colour, inset.
            if (isChecked()) {
                FocusRing::paint(painter, frame.adjusted(2, 2, -2, -2), 3, chosen);
            } else {
                FocusRing::paint(painter, frame, segmentRadius);
            }
        }
        QColor ink = isChecked() ? chosen : Theme::ink();
        // Disabled overrides either ink, though a chosen segment keeps its accent fill.
        if (!isEnabled()) {
            ink = Theme::tertiaryLabel();
        }
        painter.setPen(ink);
        const DrawnText shown = title();
        painter.setFont(shown.font);
        painter.drawText(shown.room, Qt::AlignCenter, shown.text);
    }

private:
    // The title as it is drawn: centred in the segment.
    DrawnText title() const {
        return DrawnText::placed(text(), font(), QRectF(rect()), Qt::AlignCenter);
    }

    SegmentedPicker::Style m_style;
};

} // namespace

SegmentedPicker::SegmentedPicker(const QString& name, const QStringList& titles, QWidget* parent)
    : SegmentedPicker(name, titles, Style{}, parent) {}

SegmentedPicker::SegmentedPicker(const QString& name, const QStringList& titles, const Style& style,
                                 QWidget* parent)
    : QWidget(parent)
    , m_style(style)
    , m_group(new QButtonGroup(this)) {
    setAccessibleName(name);
    // The reverse of the segments' own policy, so that the picker and its segments do not both
    // take the Tab focus.
    setFocusPolicy(style.segmentStops ? Qt::NoFocus : Qt::TabFocus);
    m_group->setExclusive(true);
    // Segments sit edge to edge from the left: widths of 60 and 50 put them at 2 and 62, and the
    // picker comes out 114 wide.
    int x = inset;
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new Segment(titles[i], m_style, this);
        const QSize size = segment->sizeHint();
        segment->setGeometry(x, inset, size.width(), size.height());
        x += size.width();
        m_group->addButton(segment, i);
        m_segments.push_back(segment);
    }
    // After the loop, because sizeHint adds up the segments made there.
    setFixedSize(sizeHint());
    // The group emits this for clicks and not for setChecked, which is what keeps setSelected
    // silent. A click on the segment already chosen is reported again.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        if (onChoose) {
            onChoose(index);
        }
    });
}

QSize SegmentedPicker::sizeHint() const {
    int width = 2 * inset;
    for (const QAbstractButton* segment : m_segments) {
        width += segment->sizeHint().width();
    }
    return {width, m_style.height};
}

// -1 while nothing is chosen, as at the start and after clearSelection.
int SegmentedPicker::selected() const {
    return m_group->checkedId();
}

// An index out of range leaves the choice as it was. Checking one segment makes the group uncheck
// the one before.
void SegmentedPicker::setSelected(int index) {
    if (index >= 0 && index < count()) {
        m_segments[static_cast<std::size_t>(index)]->setChecked(true);
    }
}

void SegmentedPicker::clearSelection() {
    // An exclusive group cannot uncheck its checked button: lift the rule for a moment.
    m_group->setExclusive(false);
    for (QAbstractButton* segment : m_segments) {
        segment->setChecked(false);
    }
    // Without the rule back in place, the next clicks could leave several segments chosen at once.
    m_group->setExclusive(true);
}

// Null for an index out of range. The button remains a child of the picker, which deletes it.
QAbstractButton* SegmentedPicker::segment(int index) const {
    return index >= 0 && index < count() ? m_segments[static_cast<std::size_t>(index)] : nullptr;
}

void SegmentedPicker::choose(int index) {
    // This check also stops the arrow keys at either end, since they pass on selected() plus or
    // minus 1 untested; the choice does not wrap round. Unlike a click, an unchanged index calls
    // nothing.
    if (index < 0 || index >= count() || index == selected()) {
        return;
    }
    // Before the call, so that onChoose already finds the new index in selected().
    setSelected(index);
    if (onChoose) {
        onChoose(index);
    }
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event) {
    // Segments that are stops of their own move the focus themselves.
    if (m_style.segmentStops) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // With nothing chosen selected() is -1, so a step of +1 lands on index 0, while a step of -1
    // asks for -2, which choose turns down. Both arrows are consumed even when the choice stays;
    // other keys go on to the base class.
    switch (event->key()) {
    case Qt::Key_Left:
        choose(selected() + (rightToLeft ? 1 : -1));
        return;
    case Qt::Key_Right:
        choose(selected() + (rightToLeft ? -1 : 1));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The segments are child widgets and paint over this plate, so its border can follow the fill
    // directly, with no clipped content between the two.
    Painting::plateBackground(painter, frame, m_style.radius);
    Painting::plateBorder(painter, frame, m_style.radius);
    if (hasFocus()) {
        FocusRing::paint(painter, QRectF(rect()), m_style.radius);
    }
}

// The ring is drawn from hasFocus(), so gaining and losing the focus both ask for a repaint.
void SegmentedPicker::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void SegmentedPicker::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

} // namespace kestrune
