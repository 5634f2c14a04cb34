/*
 * Renders the embedded SVG once per listed size into a single icon, then makes it the default for
 * the application's windows.
 */
#include "MorseApp/Shell/AppIcon.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace kestrune::AppIcon {

QIcon make() {
    QSvgRenderer svg(QStringLiteral(":/icons/com.vantorel.kestrune.svg"));
    // A missing or malformed resource yields a null icon.
    if (!svg.isValid()) {
        return {};
    }
    QIcon icon;
    for (const int side : sizes) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        // Ends painting before the image is converted to a pixmap.
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// Needs a live QGuiApplication, because QPixmap does.
void install() {
    QGuiApplication::setWindowIcon(make());
}

} // namespace kestrune::AppIcon
