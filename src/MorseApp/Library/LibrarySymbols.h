#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace kestrune {

// The Library's small pictures, drawn in lines so that they look the same on every desktop.
// Each fills the box it is given, in the painter's pen colour. Main thread only.
namespace LibrarySymbols {

enum class Symbol {
    trash,      // the delete button
    share,      // a box with an arrow up out of it
    message,    // a speech bubble with lines: a readable message
    transcript, // a rounded rectangle with three dots: a readable transcript
    unreadable, // an exclamation mark in a circle: a file of a later version
};

void paint(QPainter& painter, const QRectF& box, Symbol symbol, const QColor& color);
// The symbol on a transparent square `side` points across, at `ratio` pixels per point.
QPixmap pixmap(Symbol symbol, qreal side, const QColor& color, qreal ratio);

} // namespace LibrarySymbols

} // namespace kestrune
