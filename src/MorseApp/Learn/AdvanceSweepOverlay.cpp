/*
 * Lays a white wash over the parent widget, its left edge moving right until nothing is covered,
 * or fading in without movement when motion is reduced. A timer only asks for repaints; progress
 * comes from the clock, so late frames don't slow the sweep. The timer stops once the picture no
 * longer changes.
 */
#include "MorseApp/Learn/AdvanceSweepOverlay.h"

#include "MorseWidgets/Accessibility.h"
#include "MorseWidgets/Painting.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

namespace kestrune {

AdvanceSweepOverlay::Wash AdvanceSweepOverlay::wash(double progress, bool reduceMotion,
                                                    QSizeF size) {
    const double p = std::clamp(progress, 0.0, duration);
    // Travel is used directly as a fraction of the width: at 0.25 on a width of 400, the wash
    // covers 100 to 400. Reduced motion keeps it at 0, so the full width stays covered.
    const double travel = reduceMotion ? 0 : p;
    const double strength = reduceMotion ? std::min(p / stillFade, 1.0) : std::min(p / fadeIn, 1.0);
    return {QRectF(travel * size.width(), 0, (1 - travel) * size.width(), size.height()),
            washOpacity * strength};
}

// Setting the start back by the cue's elapsed time lets an overlay made late join the sweep
// partway. Members initialise in declaration order, so m_clock has to be declared before m_began,
// which calls it.
AdvanceSweepOverlay::AdvanceSweepOverlay(AdvanceCue cue, Clock clock, bool reduceMotion,
                                         QWidget* parent)
    : QWidget(parent)
    , m_clock(std::move(clock))
    , m_began(m_clock() - cue.elapsed)
    , m_reduceMotion(reduceMotion) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    Accessibility::hide(this);
    if (parent != nullptr) {
        setGeometry(parent->rect());
        // The overlay is in no layout here, so it watches the parent to follow its size.
        parent->installEventFilter(this);
    }
    m_frames.setInterval(frameMilliseconds);
    connect(&m_frames, &QTimer::timeout, this, &AdvanceSweepOverlay::frame);
    m_frames.start();
    raise();
}

double AdvanceSweepOverlay::progress() const {
    return std::clamp(m_clock() - m_began, 0.0, duration);
}

void AdvanceSweepOverlay::frame() {
    // Requested before the timer may stop, so the settled state still gets its paint.
    update();
    // At rest once the wash is gone or, with reduced motion, at full strength.
    const double settled = m_reduceMotion ? stillFade : duration;
    if (m_clock() - m_began >= settled) {
        m_frames.stop();
    }
}

bool AdvanceSweepOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    // The event is only observed; the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void AdvanceSweepOverlay::paintEvent(QPaintEvent*) {
    const Wash now = currentWash();
    if (now.opacity <= 0 || now.rect.width() <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip follows the whole widget, not the wash, so the corners are rounded while the moving
    // edge stays straight.
    painter.setClipPath(Painting::continuousRect(QRectF(rect()), cornerRadius));
    painter.fillRect(now.rect, QColor::fromRgbF(1, 1, 1, float(now.opacity)));
}

} // namespace kestrune
