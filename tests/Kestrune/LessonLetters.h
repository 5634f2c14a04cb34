#pragma once

// Reading the letters E, T and A that a lesson card shows, and keying them on the straight key:
// what the launch tests that run a lesson of chapter 1 share.

#include "LaunchFixture.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <algorithm>
#include <vector>

namespace kestrune::test {

// The capital letters E, T and A drawn in a part of a picture, left to right: each is one
// connected shape of dark pixels, told apart by the width of its top and bottom rows (T is wide
// on top, A at the foot, E at both). Shapes lower than `least` pixels (code marks, captions) are
// left out; a shape that is none of the three reads "?".
inline QString lettersIn(const QImage& image, int least = 22) {
    const int w = image.width();
    const int h = image.height();
    std::vector<int> label(static_cast<std::size_t>(w * h), 0);
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 100; };
    struct Shape {
        int left, right, top, bottom;
        std::vector<QPoint> points;
    };
    std::vector<Shape> shapes;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!dark(x, y) || label[static_cast<std::size_t>(y * w + x)] != 0) {
                continue;
            }
            Shape shape{x, x, y, y, {}};
            std::vector<QPoint> stack{{x, y}};
            label[static_cast<std::size_t>(y * w + x)] = 1;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                shape.points.push_back(p);
                shape.left = std::min(shape.left, p.x());
                shape.right = std::max(shape.right, p.x());
                shape.top = std::min(shape.top, p.y());
                shape.bottom = std::max(shape.bottom, p.y());
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = p.x() + dx;
                        const int ny = p.y() + dy;
                        if (nx >= 0 && ny >= 0 && nx < w && ny < h &&
                            label[static_cast<std::size_t>(ny * w + nx)] == 0 && dark(nx, ny)) {
                            label[static_cast<std::size_t>(ny * w + nx)] = 1;
                            stack.emplace_back(nx, ny);
                        }
                    }
                }
            }
            if (shape.bottom - shape.top + 1 >= least) {
                shapes.push_back(std::move(shape));
            }
        }
    }
    std::ranges::sort(shapes, {}, &Shape::left);
    QString letters;
    for (const Shape& shape : shapes) {
        // The spans of the top and bottom tenths of the shape.
        const int band = std::max(2, (shape.bottom - shape.top + 1) / 10);
        int topLeft = shape.right, topRight = shape.left;
        int footLeft = shape.right, footRight = shape.left;
        for (const QPoint& p : shape.points) {
            if (p.y() < shape.top + band) {
                topLeft = std::min(topLeft, p.x());
                topRight = std::max(topRight, p.x());
            }
            if (p.y() > shape.bottom - band) {
                footLeft = std::min(footLeft, p.x());
                footRight = std::max(footRight, p.x());
            }
        }
        const double top = topRight - topLeft + 1;
        const double foot = footRight - footLeft + 1;
        letters += top > 1.8 * foot ? u'T' : foot > 1.8 * top ? u'A' : u'E';
    }
    return letters;
}

// The letters a lesson card shows in `glyphSide` of the window at `frame` once they stay the same
// for a few frames; empty when none show within `seconds`.
inline QString steadyLetters(const QRect& frame, const QRect& glyphSide, double seconds) {
    QString seen;
    QElapsedTimer unchanged;
    unchanged.start();
    waitUntil(
        [&] {
            const QString now = lettersIn(LaunchTest::screenPart(frame, glyphSide));
            if (now.isEmpty() || now != seen) {
                seen = now;
                unchanged.restart();
                return false;
            }
            return unchanged.elapsed() >= 150;
        },
        seconds);
    return seen;
}

// The presses of a letter on the straight key (Space) by a steady hand: dits of 100 ms, dahs of
// 300 ms, 100 ms apart.
inline constexpr double pressGap = 0.1;

inline std::vector<double> pressesOf(QChar letter) {
    return letter == u'E'   ? std::vector<double>{0.1}
           : letter == u'T' ? std::vector<double>{0.3}
                            : std::vector<double>{0.1, 0.3};
}

// Keys a letter and says how the server stamped its presses.
inline KeyedRun keyLetter(QChar letter, ServerKeyTimes& stamps) {
    return pressSpace(pressesOf(letter), pressGap, stamps);
}

} // namespace kestrune::test
