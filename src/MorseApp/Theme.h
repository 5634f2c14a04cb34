#pragma once

#include <QColor>

namespace kestrune {

// The application's shared colours: sRGB and fully opaque, so that what is drawn over them
// looks the same on every panel.
struct Theme {
    // Raised plates that group controls.
    static QColor plate() { return QColor::fromRgb(238, 240, 243); }
    // The background behind every view.
    static QColor studio() { return QColor::fromRgb(245, 245, 247); }
    // The tint of every view; also the ring around the chosen finish.
    static QColor accent() { return QColor::fromRgb(10, 102, 255); }
};

} // namespace kestrune
