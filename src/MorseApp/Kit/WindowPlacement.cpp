/*
 * Works out window positions by plain rectangle arithmetic, with clamp() as the last step of every
 * placement.
 */
#include "MorseApp/Kit/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kestrune::WindowPlacement {

QRect clamp(const QRect& frame, const QRect& visible) {
    // QRect's right() and bottom() are one short of the edge.
    const int right = visible.x() + visible.width();
    const int bottom = visible.y() + visible.height();
    // With a visible area from 0 to 1000, a frame 300 wide at x 900 moves to 700.
    const int x = frame.width() > visible.width()
                      ? visible.x()
                      : std::min(std::max(frame.x(), visible.x()), right - frame.width());
    const int y = frame.height() > visible.height()
                      ? visible.y()
                      : std::max(std::min(frame.y(), bottom - frame.height()), visible.y());
    return {x, y, frame.width(), frame.height()};
}

QRect centred(const QRect& frame, const QRect& visible) {
    QRect middle = frame;
    // Moving the centre can put an oversized frame's top above the area; clamp() brings it back.
    middle.moveCenter(visible.center());
    return clamp(middle, visible);
}

void centre(QWidget& window) {
    // Without a primary screen the window stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // A window's position is that of its frame.
        window.move(centred(window.frameGeometry(), screen->availableGeometry()).topLeft());
    }
}

} // namespace kestrune::WindowPlacement
