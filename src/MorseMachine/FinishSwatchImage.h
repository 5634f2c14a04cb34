#pragma once

#include "MorseMachine/Finish.h"

#include <QImage>
#include <QString>

#include <map>
#include <tuple>

namespace kestrune {

// Round swatch images for menus and the finish chips, drawn once per finish, size, pixel ratio
// and rim: a second size must not be handed the image drawn for the first. Main thread only.
class FinishSwatchImage {
public:
    // The rim of a menu's swatch: black at this opacity.
    static constexpr double menuRimOpacity = 0.25;

    // A `size` × `size` point image (at `pixelRatio` pixels per point) holding the finish's
    // colour in a circle with a faint dark rim, half a point wide, black at `rimOpacity`; its
    // "Description" text is the finish's name. A size or ratio that is not a positive finite
    // number (or absurdly large) gives a null image.
    QImage image(const Finish& finish, double size, double pixelRatio = 1.0,
                 double rimOpacity = menuRimOpacity);

    static QImage draw(const Finish& finish, double size, double pixelRatio,
                       double rimOpacity = menuRimOpacity);

    static constexpr double largestSide = 1024; // pixels

private:
    std::map<std::tuple<QString, double, double, double>, QImage> m_cache;
};

} // namespace kestrune
