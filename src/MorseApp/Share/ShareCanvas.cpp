/*
 * Draws the tape image's shared pieces from sizes given in canvas points. A ribbon lays down
 * shadows, paper and edges and then calls bare for the marks and letters, so a row looks the same
 * with or without paper. Dimensions are derived from the scale u or from the font size, which lets
 * one layout serve different picture sizes. Text is measured against the painter's own device
 * before it is placed.
 */
#include "MorseApp/Share/ShareCanvas.h"

#include "MorseApp/Share/ShareFonts.h"
#include "MorseApp/Share/SharePainting.h"
#include "MorseApp/Share/ShareWording.h"
#include "MorseApp/Share/TapeImageDrawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace kestrune::ShareCanvas {

QColor white() {
    return QColor::fromRgb(255, 255, 255);
}
QColor sweepMid() {
    return QColor::fromRgb(247, 247, 249);
}
QColor nameInk() {
    return QColor::fromRgb(58, 58, 62);
}
QColor quiet() {
    return QColor::fromRgb(134, 134, 139);
}
QColor paperEdge() {
    return QColor::fromRgb(228, 229, 232);
}

// A row is 1.7 u high and gaps lie between rows only: three rows at u = 100 with a gap of 20 give
// 510 + 40 = 550. The lower bound of one keeps an empty list from getting a negative height.
QSizeF block(const std::vector<TapeRow>& rows, qreal u, qreal gap) {
    qreal longest = 0;
    for (const TapeRow& row : rows) {
        longest = std::max(longest, row.inkedLength());
    }
    const auto n = static_cast<qreal>(rows.size());
    return {longest * u, u * 1.7 * n + (std::max(n, 1.0) - 1) * gap};
}

void bare(QPainter& painter, const TapeRow& row, QPointF at, qreal u) {
    const qreal h = 1.7 * u;
    // Vertical positions and the font size below are in 192nds of the row's height, so at u = 100,
    // where the row is 170 high, k is about 0.885.
    const qreal k = h / 192;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath marks;
    // With winding fill, marks that overlap stay solid; the default odd-even rule would leave
    // holes where two meet.
    marks.setFillRule(Qt::WindingFill);
    for (const SessionTape::PaperSpan& mark : row.marks) {
        SharePainting::addCapsule(marks, at.x() + mark.start * u, at.x() + mark.end * u,
                                  at.y() + 30 * k, 44 * k);
    }
    SharePainting::shadow(painter, marks,
                          QColor::fromRgbF(22 / 255.f, 23 / 255.f, 26 / 255.f, 0.45f), 1.6 * k,
                          QPointF(0, 0));
    painter.fillPath(marks, TapeImageDrawing::ink());

    const QPaintDevice* device = painter.device();
    const QFont font = ShareFonts::font(58 * k, QFont::Medium, device);
    for (const TapeGlyph& glyph : row.glyphs) {
        // The glyph's position is its centre, so half the measured width is taken off: a letter 20
        // wide centred at 100 starts at 90.
        const qreal w = SharePainting::width(font, glyph.text, device);
        SharePainting::text(painter, font, TapeImageDrawing::letters(),
                            QPointF(at.x() + glyph.at * u - w / 2, at.y() + 158 * k), glyph.text);
    }
    painter.restore();
}

namespace {

// The paper's three shadows: offset down and blur as shares of the row's height, and alpha.
struct PaperShadow {
    qreal dy, blur;
    float alpha;
};
// At a row height of 170 the first pass falls 22.1 below the paper with a blur of 61.2, the widest
// and faintest of the three.
constexpr std::array passes{PaperShadow{0.13, 0.36, 0.06f}, PaperShadow{0.035, 0.09, 0.08f},
                            PaperShadow{0.008, 0.016, 0.26f}};

} // namespace

void ribbon(QPainter& painter, const TapeRow& row, QPointF at, qreal u, bool paper) {
    if (paper) {
        const qreal h = 1.7 * u;
        const qreal s = SharePainting::deviceScale(painter);
        const QRectF rect(at.x(), at.y(), row.inkedLength() * u, h);
        std::vector<SharePainting::ShadowPass> shadows;
        for (const auto& [dy, blur, alpha] : passes) {
            shadows.push_back({QColor::fromRgbF(20 / 255.f, 26 / 255.f, 38 / 255.f, alpha),
                               h * blur, QPointF(0, h * dy)});
        }
        // A row 170 high gets an edge of 2.5; one 34 high would get 0.5, which is raised to 1 at
        // device scale 1 but kept at scale 2.
        SharePainting::shadowedRect(painter, rect, TapeImageDrawing::paper(), shadows);
        // Never thinner than one device pixel.
        const qreal e = std::max(s > 0 ? 1 / s : 1.0, h / 68);
        // Both strips lie inside the paper's rectangle, so the edge does not add to the row's
        // size.
        painter.fillRect(QRectF(rect.left(), rect.bottom() - e, rect.width(), e), paperEdge());
        painter.fillRect(QRectF(rect.right() - 0.75 * e, rect.top(), 0.75 * e, h), paperEdge());
    }
    bare(painter, row, at, u);
}

// The parts run from left to right, but centring needs their total width, so everything is
// measured before anything is drawn.
void signature(QPainter& painter, QPointF centre, qreal size) {
    const QPaintDevice* device = painter.device();
    const QFont nameFont = ShareFonts::font(size, QFont::DemiBold, device);
    const QFont quietFont = ShareFonts::font(size, QFont::Normal, device);
    const QString name = ShareWording::name();
    const QString quietLine =
        ShareWording::platform() + QStringLiteral("   ") + ShareWording::webAddress();
    const qreal nw = SharePainting::width(nameFont, name, device);
    const qreal qw = SharePainting::width(quietFont, quietLine, device);
    const qreal cap = QFontMetricsF(nameFont, device).capHeight();
    const qreal d = SharePainting::markSize(cap);
    // The mark takes 4.25 d and the gaps depend on the font size: at size 20 there are 9 points
    // before the name and 8 after it. The positions below repeat these terms and must change
    // together with them.
    const qreal total = 4.25 * d + 0.45 * size + nw + 0.4 * size + qw;
    const qreal left = centre.x() - total / 2;
    SharePainting::mark(painter, nameInk(), left, centre.y(), d);
    const qreal nameX = left + 4.25 * d + 0.45 * size;
    // Half the capitals' height below the centre line puts the capitals, not the whole line box,
    // in the middle: a cap height of 10 sets the baseline 5 lower.
    const qreal baseline = centre.y() + cap / 2;
    SharePainting::text(painter, nameFont, nameInk(), QPointF(nameX, baseline), name);
    SharePainting::text(painter, quietFont, quiet(), QPointF(nameX + nw + 0.4 * size, baseline),
                        quietLine);
}

} // namespace kestrune::ShareCanvas
