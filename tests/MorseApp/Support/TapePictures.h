#pragma once

#include "MorseCore/GlyphFace.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSizeF>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Drawing the tape views into images and reading their pixels back, in points.
namespace TapePictures {

inline kestrune::GlyphFace face(const char* label, kestrune::MorseCode code) {
    return {QString::fromUtf8(label), std::move(code)};
}

// A view's picture on `background`, `ratio` pixels to the point.
template <class View>
QImage picture(const typename View::Model& model, QSizeF size, QColor background = Qt::white,
               double ratio = 1) {
    QImage image((size * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    QPainter painter(&image);
    View::paint(painter, size, model);
    return image;
}

// The pixel under a point.
inline QColor at(const QImage& image, double x, double y) {
    const double ratio = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(std::floor(x * ratio)),
                            static_cast<int>(std::floor(y * ratio)));
}

// How dark a pixel is on a white picture: 0 for white paper, 1 for full ink (29, 29, 31).
inline double inkiness(QColor pixel) {
    return std::clamp((255.0 - pixel.red()) / (255.0 - 29.0), 0.0, 1.0);
}

inline bool isInk(QColor pixel) {
    return pixel.red() < 60 && pixel.green() < 60 && pixel.blue() < 60;
}

inline bool isPaper(QColor pixel) {
    return pixel.alpha() == 255 && pixel.red() > 245 && pixel.green() > 245 && pixel.blue() > 245;
}

// The first and one past the last pixel column of a row that is more than half ink; (-1, -1)
// when there is none.
inline std::pair<int, int> inkExtent(const QImage& image, int row) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (inkiness(image.pixelColor(x, row)) > 0.5) {
            if (first < 0) {
                first = x;
            }
            last = x + 1;
        }
    }
    return {first, last};
}

// Whether any pixel in the rectangle (pixels) passes `test`.
template <class Test>
bool anyPixel(const QImage& image, QRect rect, Test test) {
    rect &= image.rect();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (test(image.pixelColor(x, y))) {
                return true;
            }
        }
    }
    return false;
}

} // namespace TapePictures
