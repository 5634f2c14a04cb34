/*
 * Builds one form section as a fixed-width column: header, gap, plate of rows, then a footer once
 * one is set. Each added row becomes a child widget of the plate and an item in its layout. The
 * plate paints its own background and works out the hairlines from whichever rows are shown at
 * that moment, so callers can hide or show a row without telling the section.
 */
#include "MorseApp/Settings/FormSection.h"

#include "MorseWidgets/Painting.h"
#include "MorseApp/Kit/SettingsFooter.h"
#include "MorseWidgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// The white plate the rows sit on, with a hairline between each shown row and the next.
class Plate final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-point inset centres the 1-point outline inside the widget: at a width of 300
        // the path runs from 0.5 to 299.5 and the stroke covers 0 to 300.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = Painting::continuousRect(frame, FormSection::plateRadius);
        painter.fillPath(shape, palette().color(QPalette::Base));
        painter.setPen(QPen(Theme::hairline(), 1));
        painter.drawPath(shape);
        bool first = true;
        for (const QObject* child : children()) {
            const auto* row = qobject_cast<const QWidget*>(child);
            // The layout is a child too, but not a widget, so the cast skips it. isVisibleTo()
            // also holds before the window is on screen, and fails for a row that was hidden
            // itself.
            if (!row || !row->isVisibleTo(this)) {
                continue;
            }
            if (!first) {
                const qreal y = row->geometry().top() + 0.5;
                painter.drawLine(QPointF(FormSection::rowPadding, y),
                                 QPointF(width() - FormSection::rowPadding, y));
            }
            first = false;
        }
    }
};

} // namespace

FormSection::FormSection(const QString& header, int width, QWidget* parent)
    : QWidget(parent)
    , m_width(width)
    , m_header(new QLabel(header, this))
    , m_plate(new Plate(this))
    , m_rows(new QVBoxLayout(m_plate)) {
    setFixedWidth(width);
    m_header->setFont(TypeScale::bodyEmphasis());
    m_header->setContentsMargins(rowPadding, 0, rowPadding, 0);
    QPalette colours = m_header->palette();
    colours.setColor(QPalette::WindowText, Theme::label());
    m_header->setPalette(colours);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addSpacing(headerGap);
    column->addWidget(m_plate);
}

// The row takes ownership of the control, so callers may create it without a parent. With 4 points
// above and below, a control up to 30 points high fits the 38-point minimum; a taller one makes
// the row grow.
QWidget* FormSection::addRow(const QString& label, QWidget* control) {
    auto* row = new QWidget(m_plate);
    row->setMinimumHeight(rowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(rowPadding, 4, rowPadding, 4);
    line->setSpacing(8);
    auto* title = new QLabel(label, row);
    title->setFont(TypeScale::body());
    QPalette colours = title->palette();
    colours.setColor(QPalette::WindowText, Theme::label());
    title->setPalette(colours);
    // The label names the control for assistive technology.
    title->setBuddy(control);
    line->addWidget(title, 0, Qt::AlignVCenter);
    line->addStretch(1);
    control->setParent(row);
    line->addWidget(control, 0, Qt::AlignVCenter);
    m_rows->addWidget(row);
    return row;
}

void FormSection::setFooter(const QString& text) {
    if (m_footer && m_footer->text() == text) {
        return;
    }
    if (!m_footer) {
        m_footer = settingsFooter(new QLabel(this));
        // The cast relies on the constructor having installed a QVBoxLayout. The gap is added only
        // here, together with the label, so later texts do not widen it.
        auto* column = static_cast<QVBoxLayout*>(layout());
        column->addSpacing(footerGap);
        column->addWidget(m_footer);
    }
    m_footer->setText(text);
    // A wrapped label's own size hint guesses its width; the section's is known.
    m_footer->setFixedHeight(m_footer->heightForWidth(m_width));
}

} // namespace kestrune
