#pragma once

#include <QFont>
#include <QString>

class QPaintDevice;

namespace kestrune {

// The font family every share picture is drawn with, bundled in three weights (regular, medium,
// semibold) so that a picture is the same on every machine.
namespace ShareFonts {

// Registers the bundled faces; the first call does the work. Called at start on the main thread;
// the drawing calls it too, so that a picture drawn first elsewhere still finds them. Answers
// whether the bundled family is available (without it pictures fall back to the default sans).
bool load();

// The family name of the bundled faces, or the default sans-serif when they did not load.
QString family();

// A device on which a point of a font is a point of the canvas, for measuring text with no
// device at hand.
const QPaintDevice* canvasDevice();

// The family at `size` points of a canvas drawn on `device`: no hinting and no kerning, so that
// widths are the same at every scale and text sits where it was measured. No device: the
// canvas device.
QFont font(qreal size, QFont::Weight weight, const QPaintDevice* device);

} // namespace ShareFonts

} // namespace kestrune
