#include "MorseApp/Share/ShareFonts.h"

#include <QFontDatabase>
#include <QImage>
#include <QLoggingCategory>
#include <QPaintDevice>

#include <array>
#include <mutex>

namespace kestrune::ShareFonts {

namespace {

struct Loaded {
    QString family;
    bool bundled = false;
};

const Loaded& loaded() {
    static const Loaded result = [] {
        Loaded out;
        constexpr std::array files{":/share/fonts/Inter-Regular.otf",
                                   ":/share/fonts/Inter-Medium.otf",
                                   ":/share/fonts/Inter-SemiBold.otf"};
        int faces = 0;
        for (const char* file : files) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (id >= 0 && !families.isEmpty()) {
                out.family = families.front();
                ++faces;
            }
        }
        out.bundled = faces == static_cast<int>(files.size());
        if (out.family.isEmpty()) {
            out.family = QStringLiteral("sans-serif");
        }
        return out;
    }();
    return result;
}

} // namespace

bool load() {
    return loaded().bundled;
}

QString family() {
    return loaded().family;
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
