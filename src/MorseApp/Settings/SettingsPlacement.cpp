#include "MorseApp/Settings/SettingsPlacement.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kestrune::SettingsPlacement {

namespace {

// QRect's right() and bottom() are one short of the edge; these are the edges themselves.
int rightEdge(const QRect& r) {
    return r.x() + r.width();
}
int bottomEdge(const QRect& r) {
    return r.y() + r.height();
}

} // namespace

QRect clamp(const QRect& frame, const QRect& visible) {
    int x = frame.x();
    if (frame.width() > visible.width()) {
        x = visible.x();
    } else {
        x = std::min(std::max(x, visible.x()), rightEdge(visible) - frame.width());
    }
    int y = frame.y();
    if (frame.height() > visible.height()) {
        y = visible.y();
    } else {
        y = std::max(std::min(y, bottomEdge(visible) - frame.height()), visible.y());
    }
    return {x, y, frame.width(), frame.height()};
}

QRect band(const QRect& main) {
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
    const QRect right = clamp(QRect(QPoint(rightEdge(main) + gap, main.y()), size), visible);
    const QRect left = clamp(QRect(QPoint(main.x() - gap - size.width(), main.y()), size), visible);
    const double coverRight = cover(right, upper);
    const double coverLeft = cover(left, upper);
    if (std::min(coverRight, coverLeft) <= coverLimit) {
        return coverLeft < coverRight ? left : right;
    }
    const QPointF centre = QRectF(visible).center();
    return QRect(QPoint(static_cast<int>(std::lround(centre.x() - size.width() / 2.0)),
                        static_cast<int>(std::lround(centre.y() - size.height() / 2.0))),
                 size);
}

void place(QWidget& window, const QWidget& main, const QRect& visible) {
    if (const std::optional<QRect> frame =
            placed(window.frameGeometry(), main.frameGeometry(), visible)) {
        // A window's position is that of its frame.
        window.move(frame->topLeft());
    }
}

} // namespace kestrune::SettingsPlacement
