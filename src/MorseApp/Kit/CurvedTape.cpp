/*
 * Draws a paper tape along one cubic Bézier curve and prints marks and letters on it. Curve
 * samples the curve anew for each paint and turns a distance along it into a point and an angle.
 * paint() lays down shadow and paper first, then takes the x positions of a straight TapeLayout as
 * distances along the curve and turns the painter there for each mark and label.
 */
#include "MorseApp/Kit/CurvedTape.h"

#include "MorseWidgets/Painting.h"
#include "MorseApp/Kit/TapePrint.h"
#include "MorseWidgets/Theme.h"
#include "MorseCore/TapeLayout.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kestrune {

namespace {

// The curve sampled evenly in its parameter, and the running length along the samples.
struct Curve {
    std::array<QPointF, CurvedTape::samples + 1> points;
    // The distance from the first point to each sample along the straight pieces. It starts at 0
    // and does not fall, which the search in at() relies on.
    std::array<double, CurvedTape::samples + 1> lengths;

    explicit Curve(QSizeF size) {
        const double w = size.width();
        const double h = size.height();
        // The end points lie outside the frame on both sides, so the curve crosses the full width.
        const QPointF p0(-20, 0.8 * h);
        const QPointF p1(0.38 * w, 0.86 * h);
        const QPointF p2(0.55 * w, 0.28 * h);
        const QPointF p3(w + 30, 0.22 * h);
        for (int k = 0; k <= CurvedTape::samples; ++k) {
            const double t = static_cast<double>(k) / CurvedTape::samples;
            const double u = 1 - t;
            points[k] = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
            lengths[k] = k == 0 ? 0.0 : lengths[k - 1] + QLineF(points[k - 1], points[k]).length();
        }
    }

    double total() const { return lengths.back(); }

    struct Position {
        QPointF point;
        double angle; // radians
    };

    Position at(double s) const {
        // Distances beyond either end are held at that end, so marks that do not fit gather there.
        s = std::clamp(s, 0.0, total());
        int k = 1;
        // Stops at the first sample at or past s, or at the last one. With lengths 0, 10, 20 and s
        // = 15 it stops at k = 2, and f below becomes 0.5.
        while (k < CurvedTape::samples && !(lengths[k] >= s)) {
            ++k;
        }
        const QPointF a = points[k - 1];
        const QPointF d = points[k] - a;
        const double f =
            (s - lengths[k - 1]) / std::max(lengths[k] - lengths[k - 1], CurvedTape::shortestPiece);
        return {a + f * d, std::atan2(d.y(), d.x())};
    }
};

} // namespace

QString CurvedTape::accessibleLabel(const Model& model) {
    return TapePrint::labels(model.faces, u"");
}

void CurvedTape::paint(QPainter& painter, QSizeF size, const Model& model) {
    const Curve curve(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    QPainterPath line(curve.points.front());
    for (std::size_t k = 1; k < curve.points.size(); ++k) {
        line.lineTo(curve.points[k]);
    }
    QPen paper(Qt::white, model.paperHeight, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    paper.setMiterLimit(miterLimit);
    // A pen of width 0 would still draw a one-pixel line: a tape of no height has no paper.
    if (model.paperHeight > 0 && std::isfinite(model.paperHeight)) {
        // The stroker turns the centre line into the outline of the band, so the shadow has the
        // paper's shape. It is painted first because the paper has to cover it.
        QPainterPathStroker stroker(paper);
        Painting::paintShadow(painter, stroker.createStroke(line), TapePrint::black(shadow.opacity),
                              shadow.blur, QPointF(0, shadow.offsetY));
        painter.strokePath(line, paper);
    }

    const TapeLayout layout(GlyphFace::codes(model.faces), model.unit, 0, gapUnits);
    // Marks grow with the unit until the paper limits them: unit 10 on paper 20 high gives the
    // smaller of 11.5 and 8.4.
    const double m = std::min(model.unit * markHeightPerUnit, markHeightRatio * model.paperHeight);
    const double s0 = curve.total() * model.start;
    // Moves the origin onto the curve with x running along it. The change adds to the painter's
    // current transform, so each use needs its own save and restore.
    const auto turnedTo = [&](double s) {
        const Curve::Position position = curve.at(s);
        painter.translate(position.point);
        painter.rotate(position.angle * 180 / std::numbers::pi);
    };

    painter.setFont(TapePrint::font(
        std::max(letterSizeRatio * model.paperHeight, minimumLetterSize), QFont::Medium));
    painter.setPen(TapePrint::black(letterOpacity));
    for (std::size_t i = 0; i < layout.marks.size(); ++i) {
        for (const TapeLayout::Mark& mark : layout.marks[i]) {
            painter.save();
            // The middle of the mark sits on the computed position, so a straight mark strays
            // equally from the curve at both ends.
            turnedTo(s0 + mark.x + mark.width / 2);
            const QRectF rect(-mark.width / 2, markCentre * model.paperHeight - m / 2, mark.width,
                              m);
            painter.fillPath(Painting::continuousRect(rect, cornerRatio * m), Theme::ink());
            painter.restore();
        }
        painter.save();
        // Marks, spans and faces are read with one index, so the layout must keep one entry per
        // face in the same order.
        turnedTo(s0 + layout.spans[i].middle());
        TapePrint::drawCentred(painter, QPointF(0, letterCentre * model.paperHeight),
                               model.faces[i].label);
        painter.restore();
    }
    painter.restore();
}

} // namespace kestrune
