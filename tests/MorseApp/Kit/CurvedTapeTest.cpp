#include "MorseApp/Kit/CurvedTape.h"
#include "MorseApp/Support/TapePictures.h"

#include <gtest/gtest.h>

#include <QLineF>

#include <cmath>

using namespace kestrune;
using namespace TapePictures;

namespace {

using enum MorseSymbol;

constexpr QSizeF canvas(400, 200);
constexpr double paperHeight = 40;

// The tape's curve measured independently of the view, far more finely than it draws it.
struct FineCurve {
    static constexpr int steps = 20000;
    std::vector<QPointF> points;
    std::vector<double> lengths;

    FineCurve() {
        const double w = canvas.width();
        const double h = canvas.height();
        const QPointF p[] = {
            {-20, 0.8 * h}, {0.38 * w, 0.86 * h}, {0.55 * w, 0.28 * h}, {w + 30, 0.22 * h}};
        for (int k = 0; k <= steps; ++k) {
            const double t = static_cast<double>(k) / steps;
            const double u = 1 - t;
            points.push_back(u * u * u * p[0] + 3 * u * u * t * p[1] + 3 * u * t * t * p[2] +
                             t * t * t * p[3]);
            lengths.push_back(k == 0 ? 0
                                     : lengths.back() + QLineF(points[k - 1], points[k]).length());
        }
    }

    double total() const { return lengths.back(); }

    // The point at arc length s, moved `across` points along the normal that turns the curve's
    // direction a quarter turn clockwise on screen (downwards for a tape running right).
    QPointF at(double s, double across = 0) const {
        std::size_t k = 1;
        while (k + 1 < points.size() && lengths[k] < s) {
            ++k;
        }
        const QPointF d = points[k] - points[k - 1];
        const double f = (s - lengths[k - 1]) / (lengths[k] - lengths[k - 1]);
        const double angle = std::atan2(d.y(), d.x());
        return points[k - 1] + f * d + across * QPointF(-std::sin(angle), std::cos(angle));
    }

    double distance(QPointF point) const {
        double best = 1e9;
        for (std::size_t k = 0; k < points.size(); k += 10) {
            best = std::min(best, QLineF(point, points[k]).length());
        }
        return best;
    }
};

CurvedTape::Model curved(std::vector<GlyphFace> faces) {
    CurvedTape::Model model;
    model.faces = std::move(faces);
    model.unit = 8;
    model.paperHeight = paperHeight;
    model.start = 0.3;
    return model;
}

} // namespace

TEST(CurvedTape, PrintsMarksAlongTheCurveAtTheirArcLengths) {
    const FineCurve curve;
    // A: a dit over 0-8 and a dah over 16-40 of the tape; marks ride 0.14 of the paper above
    // the curve's middle.
    const QImage image = picture<CurvedTape>(curved({face("A", {dit, dah})}), canvas);
    const double s0 = curve.total() * 0.3;
    const double markLine = -0.14 * paperHeight;
    const auto pixel = [&](double s) {
        const QPointF p = curve.at(s0 + s, markLine);
        return at(image, p.x(), p.y());
    };
    EXPECT_TRUE(isInk(pixel(4))) << "the dit";
    EXPECT_TRUE(isPaper(pixel(12))) << "a unit of paper";
    EXPECT_TRUE(isInk(pixel(20)));
    EXPECT_TRUE(isInk(pixel(28))) << "the dah";
    EXPECT_TRUE(isInk(pixel(36)));
    EXPECT_TRUE(isPaper(pixel(46))) << "after the dah";
    EXPECT_TRUE(isPaper(pixel(-6))) << "before the dit";
}

TEST(CurvedTape, DrawsPaperAlongTheCurveAndNothingFarFromIt) {
    const FineCurve curve;
    for (const std::vector<GlyphFace>& faces :
         {std::vector<GlyphFace>{}, std::vector<GlyphFace>{face("K", {dah, dit, dah})}}) {
        const QImage image = picture<CurvedTape>(curved(faces), canvas, Qt::transparent);
        // Paper across the band, here away from the marks (which start at 30 % of the length).
        for (const double fraction : {0.08, 0.15, 0.6, 0.75, 0.88}) {
            for (const double across : {-15.0, 0.0, 15.0}) {
                const QPointF p = curve.at(curve.total() * fraction, across);
                EXPECT_TRUE(isPaper(at(image, p.x(), p.y()))) << fraction << ", " << across;
            }
        }
        // Beyond half the paper, its shadow's blur and offset: nothing at all.
        const double reach = paperHeight / 2 + 8;
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) {
                if (curve.distance(QPointF(x + 0.5, y + 0.5)) > reach) {
                    ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x << ", " << y;
                }
            }
        }
        bool inked = false;
        for (int y = 0; y < image.height() && !inked; ++y) {
            for (int x = 0; x < image.width() && !inked; ++x) {
                inked = isInk(image.pixelColor(x, y)) && image.pixelColor(x, y).alpha() == 255;
            }
        }
        EXPECT_EQ(inked, !faces.empty());
    }
}
