#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QPalette>

namespace kestrune {

// The application's shared colours. All but `hairline` are opaque sRGB, so that what is drawn
// over them looks the same on every panel. Main thread only.
struct Theme {
    // Marks and letters on tapes, the text and tints of the places.
    static QColor ink() { return QColor::fromRgb(29, 29, 31); }
    // The paper's edge lines: black at 10 %, so it darkens whatever lies below.
    static QColor hairline() { return QColor::fromRgbF(0, 0, 0, 0.1f); }
    // Raised plates that group controls.
    static QColor plate() { return QColor::fromRgb(238, 240, 243); }
    // The tint of every view; also the ring around the chosen finish and the caret.
    static QColor accent() { return QColor::fromRgb(10, 102, 255); }
    // The background behind the stage and the panels.
    static QColor studio() { return QColor::fromRgb(245, 245, 247); }
    // The main window's own background; must stay the colour of `studio`, the two meet at the
    // window's edges.
    static QColor nsStudio() { return studio(); }

    // The desktop's text colours in the light appearance the windows always use.
    static QColor label() { return QColor::fromRgbF(0, 0, 0, 0.85f); }
    static QColor secondaryLabel() { return QColor::fromRgbF(0, 0, 0, 0.5f); }
    static QColor tertiaryLabel() { return QColor::fromRgbF(0, 0, 0, 0.26f); }

    // The light palette every window is given, whatever the desktop's theme.
    static QPalette lightPalette();
};

// The fonts of every view: the bundled faces (BundledFonts) at fixed pixel sizes (a point is one
// logical pixel); none follows the desktop's fonts or text size.
struct TypeScale {
    static QFont meet();         // 56 semibold
    static QFont target();       // 40 semibold
    static QFont guidance();     // 22 semibold
    static QFont title();        // 15 semibold
    static QFont body();         // 13, the default weight
    static QFont bodyEmphasis(); // 13 semibold
    static QFont caption();      // 11, the default weight
    static QFont code();         // 20 monospaced, the default weight
    static QFont illustration(); // 28 semibold

    // The interface face, or the monospaced one, at a size, for the few views that name their own.
    static QFont system(int pixelSize, QFont::Weight weight = QFont::Normal);
    static QFont monospaced(int pixelSize);
};

// The one shared animation curve.
struct Motion {
    static constexpr int feedMilliseconds = 250;
    // Ease-out: fast at first, settling gently.
    static QEasingCurve feed();
};

} // namespace kestrune
