/*
 * Builds the palette, the fonts and the easing curve that the header declares, each as a fresh
 * value with no state shared between calls. The named text styles add only a size and sometimes a
 * weight: they all go through `system` or `monospaced`, so a change of face or of font matching is
 * made in those two functions alone. The palette takes its main colours from Theme's own, with the
 * remaining greys written out here.
 */
#include "MorseWidgets/Theme.h"

#include "MorseWidgets/BundledFonts.h"

#include <QGuiApplication>

namespace kestrune {

QPalette Theme::lightPalette() {
    QPalette palette;
    // Black at 85 % leaves 0.15 × 255 = 38.25 of white, hence 38. If `label` changes, this must be
    // worked out again by hand.
    const QColor text = QColor::fromRgb(38, 38, 38); // label() over white
    palette.setColor(QPalette::Window, nsStudio());
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, plate());
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, Qt::white);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accent());
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgb(189, 189, 189));
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Midlight, plate());
    palette.setColor(QPalette::Mid, QColor::fromRgb(200, 200, 204));
    palette.setColor(QPalette::Dark, QColor::fromRgb(160, 160, 164));
    palette.setColor(QPalette::Shadow, QColor::fromRgb(110, 110, 114));
    // Likewise 0.74 × 255 = 188.7, rounded to 189.
    const QColor disabled = QColor::fromRgb(189, 189, 189); // tertiaryLabel() over white
    // Setting a role without a group, as above, sets it for every group, disabled included. These
    // three lines must therefore stay after those, or the grey would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    return palette;
}

QFont TypeScale::system(int pixelSize, QFont::Weight weight) {
    QFont font(BundledFonts::sans());
    // Guides Qt's choice of a substitute should the named family not be found.
    font.setStyleHint(QFont::SansSerif);
    // A size in pixels does not vary with the screen's reported resolution, as one in points
    // would.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont TypeScale::monospaced(int pixelSize) {
    // Asked for by name: the desktop's fixed font is proportional on some desktops and under the
    // offscreen platform, and dots and dashes must line up everywhere.
    QFont font(BundledFonts::monospaced());
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(pixelSize);
    return font;
}

QFont TypeScale::meet() {
    return system(56, QFont::DemiBold);
}
QFont TypeScale::target() {
    return system(40, QFont::DemiBold);
}
QFont TypeScale::guidance() {
    return system(22, QFont::DemiBold);
}
QFont TypeScale::title() {
    return system(15, QFont::DemiBold);
}
QFont TypeScale::body() {
    return system(13);
}
QFont TypeScale::bodyEmphasis() {
    return system(13, QFont::DemiBold);
}
QFont TypeScale::caption() {
    return system(11);
}
QFont TypeScale::code() {
    return monospaced(20);
}
QFont TypeScale::illustration() {
    return system(28, QFont::DemiBold);
}

QEasingCurve Motion::feed() {
    // The desktop's standard ease-out: a cubic from (0, 0) through (0.58, 1) to (1, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The first control point lies on the start, so the curve sets off towards the second at a
    // slope of 1 / 0.58, about 1.7. The second is already at height 1, so the curve arrives level.
    // The segment must end at (1, 1) for the animation to reach its final value.
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace kestrune
