#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <utility>
#include <vector>

class QPainter;

namespace kestrune {

// The drawing steps every share picture shares. The painter's space is the picture's canvas in
// points, y growing downward; its transform may scale it to the device's pixels. Any thread:
// the pictures are drawn on QImage.
namespace SharePainting {

// Device pixels per canvas point: the absolute first coefficient of the painter's transform.
qreal deviceScale(const QPainter& painter);

// The shadow a filled `shape` casts, under it: the shape drawn into a layer at the device's
// resolution, its alpha blurred (a Gaussian of standard deviation blur / 2), tinted `colour` and
// laid down moved by `offset`. Blur and offset are in canvas points, so that they keep their size
// at every device scale; a positive y moves the shadow down. The shape itself is not drawn.
void shadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, qreal blur,
            QPointF offset);

// One of the soft shadows an opaque rectangle casts (`shadow` terms).
struct ShadowPass {
    QColor colour;
    qreal blur = 0;
    QPointF offset;
};

// `rect` filled opaque with `fill` over the shadows of `passes`, laid down in order: what
// `shadow` and a fill of the rectangle after each pass draw, computed once for all passes and
// only where the rectangle leaves the shadows visible.
void shadowedRect(QPainter& painter, const QRectF& rect, const QColor& fill,
                  const std::vector<ShadowPass>& passes);

// The light sweep: a radial gradient through `stops` (position, colour) about `centre`, `radii`
// across and down, drawn only inside its outer ellipse and, on a picture, only where it differs
// from its last colour, which the caller has laid beneath.
void sweep(QPainter& painter, QPointF centre, QSizeF radii,
           const std::vector<std::pair<qreal, QColor>>& stops);

// A separable blur of a premultiplied image in place, close to a Gaussian of standard deviation
// `sigma` pixels (three box passes), the image's edge pixels standing for what lies beyond it.
void blurClamped(QImage& image, qreal sigma);

// Typographic width of one line of text.
qreal width(const QFont& font, const QString& text, const QPaintDevice* device);

// One line of text, its baseline starting at `origin`.
void text(QPainter& painter, const QFont& font, const QColor& colour, QPointF origin,
          const QString& text);

// A capsule from x0 to x1 (never narrower than 0) with its top at `top`.
void addCapsule(QPainterPath& path, qreal x0, qreal x1, qreal top, qreal height);

// The product's mark, a dot and a dash of height d, 4.25 d wide, starting at x with its middle
// at y.
void mark(QPainter& painter, const QColor& colour, qreal x, qreal middle, qreal d);
// The dot's size for a font of cap height `capHeight`: 36 percent of it, to a tenth of a point.
qreal markSize(qreal capHeight);

} // namespace SharePainting

} // namespace kestrune
