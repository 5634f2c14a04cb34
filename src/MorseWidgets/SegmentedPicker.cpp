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

constexpr int inset = 2;    // points between the plate's edge and the segments
constexpr qreal radius = 6; // the plate's corners
constexpr qreal segmentRadius = 5;

// One titled choice; the chosen one is filled with the accent. The picker takes the focus.
class Segment final : public QAbstractButton, public DrawsText {
public:
    Segment(const QString& title, QWidget* parent)
        : QAbstractButton(parent) {
        setText(title);
        setAccessibleName(title);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setFont(TypeScale::body());
    }

    QSize sizeHint() const override {
        const int advance = QFontMetrics(font()).horizontalAdvance(text());
        return {std::max(advance + 2 * SegmentedPicker::segmentPadding,
                         SegmentedPicker::minimumSegment),
                SegmentedPicker::height - 2 * inset};
    }

    std::vector<DrawnText> texts() const override {
        return {DrawnText::placed(text(), font(), QRectF(rect()), Qt::AlignCenter)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (isChecked()) {
            painter.fillPath(Painting::continuousRect(frame, segmentRadius), Theme::accent());
        } else if (isDown()) {
            painter.fillPath(Painting::continuousRect(frame, segmentRadius), Theme::hairline());
        }
        QColor ink = isChecked() ? palette().color(QPalette::HighlightedText) : Theme::ink();
        if (!isEnabled()) {
            ink = Theme::tertiaryLabel();
        }
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(const QString& name, const QStringList& titles, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this)) {
    setAccessibleName(name);
    setFocusPolicy(Qt::TabFocus);
    m_group->setExclusive(true);
    int x = inset;
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new Segment(titles[i], this);
        const QSize size = segment->sizeHint();
        segment->setGeometry(x, inset, size.width(), size.height());
        x += size.width();
        m_group->addButton(segment, i);
        m_segments.push_back(segment);
    }
    setFixedSize(sizeHint());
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
    return {width, height};
}

int SegmentedPicker::selected() const {
    return m_group->checkedId();
}

void SegmentedPicker::setSelected(int index) {
    if (index >= 0 && index < count()) {
        m_segments[static_cast<std::size_t>(index)]->setChecked(true);
    }
}

QAbstractButton* SegmentedPicker::segment(int index) const {
    return index >= 0 && index < count() ? m_segments[static_cast<std::size_t>(index)] : nullptr;
}

void SegmentedPicker::choose(int index) {
    if (index < 0 || index >= count() || index == selected()) {
        return;
    }
    setSelected(index);
    if (onChoose) {
        onChoose(index);
    }
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event) {
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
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
    Painting::plateBackground(painter, frame, radius);
    Painting::plateBorder(painter, frame, radius);
    if (hasFocus()) {
        FocusRing::paint(painter, QRectF(rect()), radius);
    }
}

void SegmentedPicker::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void SegmentedPicker::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

} // namespace kestrune
