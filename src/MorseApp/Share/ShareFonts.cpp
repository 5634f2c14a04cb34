#include "MorseApp/Share/ShareFonts.h"

#include "MorseWidgets/BundledFonts.h"

#include <QImage>
#include <QPaintDevice>

namespace kestrune::ShareFonts {

bool load() {
    return BundledFonts::load();
}

QString family() {
    return BundledFonts::sans();
}

const QPaintDevice* canvasDevice() {
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(2835); // 72 dots per inch
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

QFont font(qreal size, QFont::Weight weight, const QPaintDevice* device) {
    if (!device) {
        device = canvasDevice();
    }
    QFont font(family());
    // A canvas point is one unit of the painter's space; fonts are sized in the device's points.
    const int dpi = device->logicalDpiY();
    font.setPointSizeF(size * 72.0 / (dpi > 0 ? dpi : 72));
    font.setWeight(weight);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace kestrune::ShareFonts
