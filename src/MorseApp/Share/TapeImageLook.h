#pragma once

#include "MorseCore/StillCamera.h"
#include "MorseCore/TapeRows.h"
#include "MorseMachine/Framing.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

class QPainter;

namespace kestrune {

// The compositions a tape image can be drawn in: where the rows of paper go, where the machine's
// still stands and from which camera it is taken, the light sweep, the glass panel and the
// signature. Lengths are canvas points, y down; u is points per centimetre of paper. Any thread.
enum class TapeImageLook {
    strip,   // "strip": the rows one under the other with a footer
    paper,   // "paper": the rows centred on a light canvas, the signature below
    machine, // "machine": the still on top, the rows from where its printed paper ends
    glass,   // "glass": the still, a frosted panel over its foot carrying bare marks and letters
    word,    // "word": bare marks and letters, large
    square,  // "square": the still above the rows on a square canvas
    hold,    // "hold": the still framed on its tape, no rows
};

inline constexpr std::array allTapeImageLooks{
    TapeImageLook::strip, TapeImageLook::paper,  TapeImageLook::machine, TapeImageLook::glass,
    TapeImageLook::word,  TapeImageLook::square, TapeImageLook::hold};

std::string_view rawValue(TapeImageLook look);
// None for any other text.
std::optional<TapeImageLook> tapeImageLookFromRaw(std::string_view raw);

namespace TapeImageLooks {

struct Geometry {
    QSizeF canvas;
    std::optional<QRectF> machine; // where the still is drawn
    std::optional<StillCamera> camera;
    Framing framing = Framing::hero;
    std::optional<double> paperCm; // the paper the still shows unless told otherwise
    QPointF block;                 // top-left corner of the first row
    qreal u = 0;
    qreal gap = 0;
    QRectF sweep;
    QPointF signature;
    qreal signatureSize = 0;
    std::optional<QRectF> panel;

    friend bool operator==(const Geometry&, const Geometry&) = default;
};

// The composition of `rows` in `look`, `paperCm` being how much paper the still shows.
Geometry geometry(TapeImageLook look, const std::vector<TapeRow>& rows,
                  std::optional<double> paperCm);

// Whether the look shows the machine's still.
bool showsMachine(TapeImageLook look);

// How far down the machine's still, as a fraction of its height, its printed paper ends when it
// shows `paperCm` of paper.
qreal machinePaperEnd(double paperCm);

// Paints the look on the painter's canvas, the still (when given) where the geometry puts it.
void draw(TapeImageLook look, QPainter& painter, const std::vector<TapeRow>& rows,
          const std::optional<QImage>& machine, std::optional<double> paperCm);

} // namespace TapeImageLooks

} // namespace kestrune
