/*
 * Decides where everything stands in a tape image and paints it. `geometry` turns a look, its rows
 * and the length of paper shown into a canvas with places for block, machine, panel and signature;
 * `draw` asks for the same geometry again and paints from the back to the front. The rule
 * functions choose how large the rows are, so that short tapes fill the canvas and long ones stay
 * readable. No state is kept, so equal arguments give equal places, on which callers that lay out
 * first and draw later depend.
 */
#include "MorseApp/Share/TapeImageLook.h"

#include "MorseApp/Share/ShareCanvas.h"
#include "MorseApp/Share/SharePainting.h"
#include "MorseApp/Share/ShareWording.h"
#include "MorseApp/Share/TapeImageDrawing.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrune {

std::string_view rawValue(TapeImageLook look) {
    switch (look) {
    case TapeImageLook::strip:
        return "strip";
    case TapeImageLook::paper:
        return "paper";
    case TapeImageLook::machine:
        return "machine";
    case TapeImageLook::glass:
        return "glass";
    case TapeImageLook::word:
        return "word";
    case TapeImageLook::square:
        return "square";
    case TapeImageLook::hold:
        return "hold";
    }
    return "paper";
}

std::optional<TapeImageLook> tapeImageLookFromRaw(std::string_view raw) {
    for (TapeImageLook look : allTapeImageLooks) {
        // Compared through `rawValue`, so the names stand in one place; a new look must also be in
        // `allTapeImageLooks` to be found here.
        if (rawValue(look) == raw) {
            return look;
        }
    }
    return std::nullopt;
}

namespace TapeImageLooks {

namespace {

constexpr double infinite = std::numeric_limits<double>::infinity();

qreal longestInked(const std::vector<TapeRow>& rows) {
    qreal longest = 0;
    for (const TapeRow& row : rows) {
        longest = std::max(longest, row.inkedLength());
    }
    return longest;
}

// Scales the longest row towards 520 points, between 40 and 80. From 13 cm on the result is 40; 8
// cm gives 65, and 6.5 cm or less gives 80. Rows with next to no ink are caught before the
// division.
qreal ruleM(const std::vector<TapeRow>& rows) {
    const qreal l = longestInked(rows);
    if (l * 40 >= 520) {
        return 40;
    }
    if (rows.empty() || l <= 0.01) {
        return 80;
    }
    return std::floor(std::min(520 / l, 80.0));
}

qreal ruleW(const std::vector<TapeRow>& rows) {
    const auto n = static_cast<qreal>(rows.size());
    const qreal l = longestInked(rows);
    // Height of the block in centimetres: rows of 1.7, with gaps of 0.35 of a row between them.
    const qreal tall = 1.7 * n + (std::max(n, 1.0) - 1) * 1.7 * 0.35;
    // The tighter of height and width decides. Two rows of 15 cm are 3.995 cm tall, which allows
    // 210, but the width allows only 1200 / 15 = 80. The 842 is the least canvas height of the
    // `word` look, 1080, less the 238 it keeps free.
    const qreal x = std::min(tall > 0 ? 842 / tall : infinite, rows.empty() ? 1200 : 1200 / l);
    return x > 120 ? 120 : std::max(std::floor(x), 40.0);
}

qreal ruleS(const std::vector<TapeRow>& rows) {
    const auto n = static_cast<qreal>(rows.size());
    const qreal l = longestInked(rows);
    // What the gaps leave of 720 points. Three rows leave 676, which allows 132; with 30 cm of ink
    // the width allows 41, and that is taken. From 34 rows on the room is negative, and the lower
    // limit of 20 takes over.
    const qreal room = 720 - (std::max(n, 1.0) - 1) * 22;
    const qreal x = std::min(n > 0 ? room / (1.7 * n) : infinite, rows.empty() ? 1248 : 1248 / l);
    return x > 56 ? 56 : std::max(std::floor(x), 20.0);
}

// Halves away from zero, as std::round does.
qreal rounded(qreal value) {
    return std::round(value);
}

} // namespace

// Must name the same looks for which `geometry` sets a machine: `drawn` goes by this function,
// `still` by the geometry.
bool showsMachine(TapeImageLook look) {
    return look == TapeImageLook::machine || look == TapeImageLook::glass ||
           look == TapeImageLook::square || look == TapeImageLook::hold;
}

// The share of the still's height at which the paper ends, read from the table with straight lines
// between its points. For 6.25 cm, halfway from 5.5 to 7.0, that is 0.610, and 0.615 with the
// small addition at the end.
qreal machinePaperEnd(double paperCm) {
    struct Point {
        double cm, fraction;
    };
    constexpr std::array table{Point{4.3, 0.562}, Point{5.5, 0.589},  Point{7.0, 0.631},
                               Point{8.5, 0.683}, Point{10.0, 0.742}, Point{11.5, 0.808},
                               Point{12.5, 0.857}};
    // Lengths outside the table take its nearest end, and one that is not finite counts as 12.5,
    // because clamping would let a NaN through.
    const double cm = std::isfinite(paperCm) ? std::clamp(paperCm, 4.3, 12.5) : 12.5;
    double fraction = table.back().fraction;
    for (std::size_t i = 1; i < table.size(); ++i) {
        if (cm <= table[i].cm) {
            const Point& a = table[i - 1];
            const Point& b = table[i];
            fraction = a.fraction + (b.fraction - a.fraction) * (cm - a.cm) / (b.cm - a.cm);
            break;
        }
    }
    // Short paper does not lift the rows further: 4.3 cm reads 0.562 and is raised to 0.58 before
    // the addition.
    return std::max(fraction, 0.58) + 0.005;
}

Geometry geometry(TapeImageLook look, const std::vector<TapeRow>& rows,
                  std::optional<double> paperCm) {
    Geometry g;
    switch (look) {
    case TapeImageLook::strip:
        g.canvas = TapeImageDrawing::size(rows, 40);
        break;
    case TapeImageLook::paper: {
        g.u = 40;
        g.gap = 36;
        const QSizeF b = ShareCanvas::block(rows, g.u, g.gap);
        const qreal w = std::max(std::ceil(b.width() + 240), 1200.0);
        // At least as tall as the 1.91 to 1 shape asks, 629 points for a width of 1200, and taller
        // when the block needs it.
        const qreal h = std::max(std::ceil(w / 1.91), b.height() + 270);
        g.canvas = {w, h};
        // Centres the block in what is left after 120 points above and 150 below. On a canvas 629
        // tall, a block 68 high starts at 265.5, rounded to 266.
        g.block = {rounded((w - b.width()) / 2), rounded((h - 270 - b.height()) / 2 + 120)};
        g.sweep = {0, 0, w, h - 75};
        g.signature = {w / 2, h - 75};
        g.signatureSize = 17;
        break;
    }
    case TapeImageLook::machine: {
        g.u = ruleM(rows);
        g.gap = rounded(g.u * 26 / 40);
        const QSizeF b = ShareCanvas::block(rows, g.u, g.gap);
        const qreal w = std::max(std::ceil(b.width() + 192), 1440.0);
        const qreal mw = std::min(w, 2400.0);
        const qreal mh = rounded(0.6 * mw);
        g.paperCm = 12.5;
        // The rows begin 30 points under the paper's end in the still, not under the still itself.
        // At a width of 1440 the still is 864 high, and 12.5 cm of paper puts the block at 775.
        // Hence the length passed in must be the one the still is asked to show.
        g.block = {rounded((w - b.width()) / 2),
                   rounded(mh * machinePaperEnd(paperCm.value_or(12.5)) + 30)};
        g.canvas = {w, g.block.y() + b.height() + 160};
        g.machine = QRectF(0, 0, mw, mh);
        g.sweep = *g.machine;
        g.signature = {w / 2, g.block.y() + b.height() + 72};
        g.signatureSize = 16;
        g.camera = StillCamera{58, 34, 48, 0, 1.1, -0.6, -0.148, 0.21};
        break;
    }
    case TapeImageLook::glass: {
        g.u = 40;
        g.gap = 26;
        const QSizeF b = ShareCanvas::block(rows, g.u, g.gap);
        const qreal w = std::max(std::ceil(b.width() + 288), 1440.0);
        const qreal mh = std::min(rounded(w / 2), 820.0);
        // The panel covers the lowest 190 points of the machine and leaves 40 around the block. At
        // a width of 1440 the machine is 720 high and the panel starts at 530.
        const QRectF panel(rounded((w - b.width()) / 2 - 40), mh - 190, b.width() + 80,
                           b.height() + 80);
        g.panel = panel;
        g.canvas = {w, std::max(mh, panel.y() + panel.height()) + 112};
        g.machine = QRectF(0, 0, w, mh);
        g.block = panel.topLeft() + QPointF(40, 40);
        g.sweep = *g.machine;
        g.signature = {w / 2, g.canvas.height() - 56};
        g.signatureSize = 17;
        g.camera = StillCamera{0, 30, 50, {}, {}, {}, -0.06, 0.08};
        break;
    }
    case TapeImageLook::word: {
        g.u = ruleW(rows);
        // The gap repeats the 0.35 of a row that `ruleW` reckons with; the two must change
        // together.
        g.gap = g.u * 1.7 * 0.35;
        const QSizeF b = ShareCanvas::block(rows, g.u, g.gap);
        const qreal w = std::max(b.width() + 240, 1440.0);
        const qreal h = std::max(b.height() + 238, 1080.0);
        g.canvas = {w, h};
        g.block = {rounded((w - b.width()) / 2), rounded((h - 238 - b.height()) / 2 + 110)};
        g.sweep = {0, 0, w, h};
        g.signature = {w / 2, h - 64};
        g.signatureSize = 17;
        break;
    }
    case TapeImageLook::square: {
        g.u = ruleS(rows);
        g.gap = 22;
        const QSizeF b = ShareCanvas::block(rows, g.u, g.gap);
        // The machine takes what the rows leave of a square of 1440, where 1304 is 1440 less the
        // 24 and 112 added below. A block of 200 gives it 1104. Past a block of 744 it stays at
        // 560 and the canvas grows taller than 1440.
        const qreal mh = std::max(1304 - b.height(), 560.0);
        const qreal w = std::max(b.width() + 192, 1440.0);
        const qreal h = std::max(mh + 24 + b.height() + 112, 1440.0);
        g.canvas = {w, h};
        g.machine = QRectF(0, 0, w, mh);
        g.block = {rounded((w - b.width()) / 2), mh};
        g.sweep = {0, 0, w, h};
        g.signature = {w / 2, h - 56};
        g.signatureSize = 17;
        g.camera = StillCamera{0, 30, 52, {}, {}, {}, -0.08, -0.15};
        break;
    }
    case TapeImageLook::hold:
        // A fixed canvas: `draw` paints no rows for this look, so their number and length do not
        // matter.
        g.canvas = {1600, 1120};
        g.machine = QRectF(0, 0, 1600, 1000);
        g.sweep = *g.machine;
        g.signature = {800, 1040};
        g.signatureSize = 17;
        g.framing = Framing::tape;
        g.camera = StillCamera{-4, 58, 72, {}, {}, {}, -0.04, 0.04};
        break;
    }
    return g;
}

namespace {

void sweep(QPainter& painter, const QRectF& area) {
    if (area.width() <= 0 || area.height() <= 0) {
        return;
    }
    // The last colour is the ground already painted beneath, so the light runs out into it.
    SharePainting::sweep(painter,
                         QPointF(area.x() + 0.5 * area.width(), area.y() + 0.55 * area.height()),
                         QSizeF(0.6 * area.width(), 0.7 * area.height()),
                         {{0, ShareCanvas::white()},
                          {0.45, ShareCanvas::sweepMid()},
                          {1, TapeImageDrawing::ground()}});
}

// The pixels the painter's device already holds under `panel`, blurred as the whole picture
// would be; none when the device is not an image.
std::optional<QImage> backdrop(QPainter& painter, const QRectF& panel) {
    // The cast below holds only for an image, so other devices are turned away first.
    if (!painter.device() || painter.device()->devType() != QInternal::Image) {
        return std::nullopt;
    }
    const auto* picture = static_cast<const QImage*>(painter.device());
    const qreal s = SharePainting::deviceScale(painter);
    const QRect under = painter.deviceTransform().mapRect(panel).toAlignedRect();
    const qreal sigma = 18 * s;
    // The blur draws on pixels around the panel, so three sigmas more are copied on each side; at
    // scale 2 sigma is 36 and the margin 109. Without it the panel's edges would be blurred from
    // too few pixels.
    const int margin = static_cast<int>(std::ceil(3 * sigma)) + 1;
    const QRect area =
        under.adjusted(-margin, -margin, margin, margin).intersected(picture->rect());
    const QRect inside = under.intersected(picture->rect());
    if (inside.isEmpty()) {
        return std::nullopt;
    }
    QImage region = picture->copy(area).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (region.isNull()) {
        return std::nullopt;
    }
    SharePainting::blurClamped(region, sigma);
    // Cuts the margin off again. `region` starts at the corner of `area`, hence the shift.
    return region.copy(inside.translated(-area.topLeft()));
}

void glass(QPainter& painter, const QRectF& panel, const std::optional<QRectF>& behind) {
    // Read before the shadows are painted, or they would be blurred into the glass.
    const std::optional<QImage> picture = behind ? backdrop(painter, panel) : std::nullopt;
    QPainterPath path;
    path.addRoundedRect(panel, 24, 24);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    SharePainting::shadow(painter, path,
                          QColor::fromRgbF(20 / 255.f, 26 / 255.f, 38 / 255.f, 0.12f), 34,
                          QPointF(0, 10));
    painter.fillPath(path, Qt::white);
    SharePainting::shadow(painter, path, QColor::fromRgbF(0, 0, 0, 0.08f), 2, QPointF(0, 1));
    painter.fillPath(path, Qt::white);
    if (picture) {
        painter.save();
        // Gives the rectangular picture the panel's round corners.
        painter.setClipPath(path);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(panel, *picture);
        painter.restore();
    }
    painter.fillPath(path, QColor::fromRgbF(1, 1, 1, 0.66f));
    QPainterPath edge;
    // Drawn in by half a point, corners included, so the line one point wide stays inside the
    // panel.
    edge.addRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), 23.5, 23.5);
    painter.strokePath(edge, QPen(QColor::fromRgbF(1, 1, 1, 0.9f), 1));
    painter.restore();
}

} // namespace

void draw(TapeImageLook look, QPainter& painter, const std::vector<TapeRow>& rows,
          const std::optional<QImage>& machine, std::optional<double> paperCm) {
    const Geometry g = geometry(look, rows, paperCm);
    if (look == TapeImageLook::strip) {
        TapeImageDrawing::draw(painter, rows, ShareWording::name(), 40, g.canvas);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Covers the whole canvas, which `render` relies on: it lays the ground itself only under the
    // right and bottom edge pixels.
    painter.fillRect(QRectF(QPointF(0, 0), g.canvas), TapeImageDrawing::ground());
    sweep(painter, g.sweep);

    const bool still = g.machine && machine && !machine->isNull();
    if (still) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(*g.machine, *machine);
        painter.restore();
    }
    if (g.panel) {
        // After the machine, since the glass blurs what is already painted. Without a still the
        // panel stays white.
        glass(painter, *g.panel, still ? g.machine : std::nullopt);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The step must match the row height and gap the block was measured with: with 40 and 36
        // in the `paper` look, rows stand 104 points apart.
        const QPointF at(g.block.x(), g.block.y() + static_cast<qreal>(i) * (1.7 * g.u + g.gap));
        switch (look) {
        case TapeImageLook::paper:
        case TapeImageLook::machine:
        case TapeImageLook::square:
            ShareCanvas::ribbon(painter, rows[i], at, g.u, true);
            break;
        case TapeImageLook::glass:
        case TapeImageLook::word:
            ShareCanvas::bare(painter, rows[i], at, g.u);
            break;
        case TapeImageLook::strip:
        case TapeImageLook::hold:
            break;
        }
    }
    ShareCanvas::signature(painter, g.signature, g.signatureSize);
    painter.restore();
}

} // namespace TapeImageLooks

} // namespace kestrune
