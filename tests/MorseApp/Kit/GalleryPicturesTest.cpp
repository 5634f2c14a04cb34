#include "MorseWidgets/Theme.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <gmock/gmock.h>

#include <cstdlib>

namespace kestrune {
namespace {

// The gallery's pictures in docs/screenshots (scripts/make-gallery-pictures draws them) must
// show the theme's colours: a picture that drifted from the code fails here.
QImage picture(const char* name) {
    return QImage(
        QStringLiteral(KESTRUNE_SOURCE_DIR "/docs/screenshots/%1").arg(QLatin1String(name)));
}

bool near(QColor seen, QColor expected, int tolerance = 3) {
    return std::abs(seen.red() - expected.red()) <= tolerance &&
           std::abs(seen.green() - expected.green()) <= tolerance &&
           std::abs(seen.blue() - expected.blue()) <= tolerance;
}

QString describe(QColor c) {
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

struct Sample {
    const char* picture;
    QPoint where;
    QColor expected;
    const char* what;
};

TEST(GalleryPictures, ShowTheThemeColours) {
    const QColor white(255, 255, 255);
    // Ink at 16 % over white paper; the hairline, black at 10 %, half a pixel tall at 1x.
    const QColor faint(219, 219, 219);
    const QColor hairline(242, 242, 242);
    const Sample samples[] = {
        {"gallery-plate.png", {20, 16}, Theme::plate(), "plate fill above its tape"},
        {"gallery-plate.png", {260, 104}, Theme::plate(), "plate fill below its tape"},
        {"gallery-ink-button.png", {6, 14}, Theme::ink(), "ink button fill left of its label"},
        // SOS at a unit of 6 after 20 of paper: S's marks at 20, 32 and 44, O's at 68, 92 and
        // 116, the last S's at 152, 164 and 176.
        {"gallery-paper-strip.png", {23, 16}, Theme::ink(), "first dit of S"},
        {"gallery-paper-strip.png", {29, 16}, white, "paper between two dits"},
        {"gallery-paper-strip.png", {77, 16}, Theme::ink(), "first dah of O"},
        {"gallery-paper-strip.png", {140, 0}, hairline, "the paper's top edge line"},
        {"gallery-paper-strip.png", {155, 16}, faint, "the faint last S"},
    };
    for (const Sample& sample : samples) {
        const QImage image = picture(sample.picture);
        ASSERT_FALSE(image.isNull()) << sample.picture;
        const QColor seen = image.pixelColor(sample.where);
        EXPECT_TRUE(near(seen, sample.expected))
            << sample.what << " in " << sample.picture << ": saw " << describe(seen).toStdString()
            << ", expected " << describe(sample.expected).toStdString();
    }
}

} // namespace
} // namespace kestrune
