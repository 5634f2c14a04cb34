/*
 * Draws one SVG afresh at each requested size and saves every result as a PNG. Sizes are taken in
 * order and the first failure ends the run, leaving earlier files in place. The exit code is 2 for
 * bad arguments and 1 for a failed read or write.
 */
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Renders the application icon's SVG to the PNG sizes the icon theme wants, at build time:
//   kestrune-icon-renderer <icon.svg> <output folder> <size>...
// writes <output folder>/<size>x<size>/apps/<icon name>.png for each size.
int main(int argc, char** argv) {
    // Qt picks its platform when the application object is built, so this must come first; it lets
    // the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name counts too, so 4 means at least one size.
    if (args.size() < 4) {
        std::fputs("usage: kestrune-icon-renderer <icon.svg> <output folder> <size>...\n", stderr);
        return 2;
    }
    QSvgRenderer svg(args.at(1));
    if (!svg.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", qUtf8Printable(args.at(1)));
        return 1;
    }
    const QString name = QFileInfo(args.at(1)).completeBaseName();
    for (qsizetype i = 3; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size <= 0 || size > 1024) {
            std::fprintf(stderr, "not a size: %s\n", qUtf8Printable(args.at(i)));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        // Painting must end before the image is saved.
        painter.end();
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args.at(2)).arg(size);
        if (!QDir().mkpath(folder) || !image.save(folder + '/' + name + QStringLiteral(".png"))) {
            std::fprintf(stderr, "cannot write the %d px icon in %s\n", size,
                         qUtf8Printable(folder));
            return 1;
        }
    }
    return 0;
}
