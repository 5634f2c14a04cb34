/*
 * Decides whether the Settings window hides too much of the main window's top band, and if so
 * tries right, then left, then the centre of the screen. The choice is made on plain rectangles;
 * only place() touches the windows.
 */
#include "MorseApp/Settings/SettingsPlacement.h"

#include "MorseApp/Kit/WindowPlacement.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kestrune::SettingsPlacement {

namespace {

// QRect's right() is one short of the edge; this is the edge itself.
int rightEdge(const QRect& r) {
    return r.x() + r.width();
}

} // namespace

QRect band(const QRect& main) {
    // A main window 500 high has a band of 310.
    const auto height = static_cast<int>(std::lround(main.height() * bandShare));
    return {main.x(), main.y(), main.width(), height};
}

double cover(const QRect& frame, const QRect& band) {
    if (band.width() <= 0 || band.height() <= 0) {
        return 0;
    }
    const QRect common = frame.intersected(band);
    if (common.isEmpty()) {
        return 0;
    }
    // The factors become double before multiplying, so large areas cannot overflow int.
    return static_cast<double>(common.width()) * common.height() /
           (static_cast<double>(band.width()) * band.height());
}

std::optional<QRect> placed(const QRect& settings, const QRect& main, const QRect& visible) {
    const QRect upper = band(main);
    if (upper.width() <= 0 || upper.height() <= 0) {
        return std::nullopt;
    }
    if (cover(settings, upper) <= coverLimit) {
        return std::nullopt;
    }
    const QSize size = settings.size();
    using WindowPlacement::clamp;
    // Cover is measured after clamping, because on a narrow screen the clamp can push a frame back
    // over the main window. With the main window's edge at 900, the right candidate starts at 912.
    const QRect right = clamp(QRect(QPoint(rightEdge(main) + gap, main.y()), size), visible);
    const QRect left = clamp(QRect(QPoint(main.x() - gap - size.width(), main.y()), size), visible);
    const double coverRight = cover(right, upper);
    const double coverLeft = cover(left, upper);
    if (std::min(coverRight, coverLeft) <= coverLimit) {
        return coverLeft < coverRight ? left : right;
    }
    // QRectF keeps the half point that QRect::center() would lose when the size is even.
    const QPointF centre = QRectF(visible).center();
    return clamp(QRect(QPoint(static_cast<int>(std::lround(centre.x() - size.width() / 2.0)),
                              static_cast<int>(std::lround(centre.y() - size.height() / 2.0))),
                       size),
                 visible);
}

void place(QWidget& window, const QWidget& main, const QRect& visible) {
    if (const std::optional<QRect> frame =
            placed(window.frameGeometry(), main.frameGeometry(), visible)) {
        // A window's position is that of its frame.
        window.move(frame->topLeft());
    }
}

} // namespace kestrune::SettingsPlacement
