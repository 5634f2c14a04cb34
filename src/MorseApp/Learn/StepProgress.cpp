/*
 * Shows a step count over a bar whose fill can lag behind the count. set() stores the new numbers
 * at once, then either jumps m_fill to its target or starts m_slide, whose value changes write
 * m_fill and ask for a repaint. paintEvent() draws the bar from m_fill and the text from the
 * counts, so during a slide the text is already the new one.
 */
#include "MorseApp/Learn/StepProgress.h"

#include "MorseWidgets/Painting.h"
#include "MorseWidgets/TabularDigits.h"
#include "MorseWidgets/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrune {

StepProgress::StepProgress(int done, int total, bool reduceMotion, QWidget* parent)
    : QWidget(parent)
    , m_done(done)
    , m_total(total)
    , m_reduceMotion(reduceMotion)
    , m_fill(fillWidth(done, total)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text());
    m_slide.setDuration(Motion::feedMilliseconds);
    m_slide.setEasingCurve(Motion::feed());
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fill = value.toDouble();
        update();
    });
}

// Clamps done to 0..total and divides by at least 1, so 2 of 5 gives 96 * 2 / 5 = 38.4, 7 of 5
// gives the full 96, and 0 of 0 gives 0.
double StepProgress::fillWidth(int done, int total) {
    return double(barWidth) * std::max(0, std::min(done, total)) / std::max(total, 1);
}

QString StepProgress::text() const {
    return QStringLiteral("%1 of %2").arg(m_done).arg(m_total);
}

void StepProgress::set(int done, int total) {
    if (done == m_done && total == m_total) {
        return;
    }
    // Only a step forward through the same items slides. A new count (the next step of a
    // lesson, or a new lesson) starts where it is: sliding down from the last step's fill would
    // show a fill at "0 of 5".
    const bool forward = total == m_total && done > m_done;
    m_done = done;
    m_total = total;
    setAccessibleName(text());
    const double target = fillWidth(done, total);
    // A slide still running would go on writing m_fill and overwrite a target set directly below.
    m_slide.stop();
    if (m_reduceMotion || !isVisible() || !forward) {
        m_fill = target;
    } else {
        // Starts from the fill now shown, not from the old count's target, so a step that arrives
        // in the middle of a slide goes on without a jump.
        m_slide.setStartValue(m_fill);
        m_slide.setEndValue(target);
        m_slide.start();
    }
    update();
}

QSize StepProgress::sizeHint() const {
    const QFontMetrics metrics(TypeScale::caption());
    // Rounded up so that a fractional text width is not cut short. The height is the same sum
    // paintEvent() uses to place the bar.
    return {std::max(barWidth, static_cast<int>(
                                   std::ceil(TabularDigits::width(text(), TypeScale::caption())))),
            metrics.height() + spacing + barHeight};
}

std::vector<DrawnText> StepProgress::texts() const {
    const QFontMetrics metrics(TypeScale::caption());
    return {TabularDigits::placed(text(), TypeScale::caption(),
                                  QRectF(0, 0, width(), metrics.height()), Qt::AlignCenter)};
}

void StepProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(TypeScale::caption());
    painter.setPen(Theme::secondaryLabel());
    for (const DrawnText& shown : texts()) {
        shown.paint(painter);
    }
    // The track is centred at its fixed width even when the text makes the widget wider; the fill
    // grows from the track's left edge.
    const QRectF track((width() - barWidth) / 2.0, metrics.height() + spacing, barWidth, barHeight);
    painter.fillPath(Painting::continuousRect(track, barHeight / 2.0),
                     QColor::fromRgbF(0, 0, 0, 0.08f));
    if (m_fill > 0) {
        painter.fillPath(Painting::continuousRect(
                             QRectF(track.topLeft(), QSizeF(m_fill, barHeight)), barHeight / 2.0),
                         Theme::accent());
    }
}

} // namespace kestrune
