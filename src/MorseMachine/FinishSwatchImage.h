#pragma once

#include "MorseMachine/Finish.h"

#include <QImage>
#include <QString>

#include <map>
#include <tuple>

namespace kestrune {

// Round swatch images for menus, drawn once per finish, size and pixel ratio: a second size must
// not be handed the image drawn for the first. Main thread only.
class FinishSwatchImage {
public:
    // A `size` × `size` point image (at `pixelRatio` pixels per point) holding the finish's
    // colour in a circle with a faint dark rim; its "Description" text is the finish's name.
    // A size or ratio that is not a positive finite number (or absurdly large) gives a null image.
    QImage image(const Finish& finish, double size, double pixelRatio = 1.0);

    static QImage draw(const Finish& finish, double size, double pixelRatio);

    static constexpr double largestSide = 1024; // pixels

private:
    std::map<std::tuple<QString, double, double>, QImage> m_cache;
};

} // namespace kestrune
