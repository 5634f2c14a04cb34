// The widget gallery: every shared surface, tape view, the readout and the free-play panel with
// sample data, for looking at them side by side. With `--screenshots DIR` it writes one picture
// of each sample and one of the whole gallery into DIR and quits. Not shipped.

#include "GallerySamples.h"

#include "MorseWidgets/Theme.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(kestrune::Theme::lightPalette());

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshots(QStringLiteral("screenshots"),
                                         QStringLiteral("Write the pictures into <folder>."),
                                         QStringLiteral("folder"));
    parser.addOption(screenshots);
    parser.process(application);

    kestrune::gallery::Gallery gallery;
    QScrollArea window;
    window.setWindowTitle(QStringLiteral("Kestrune gallery"));
    window.setWidget(gallery.page());
    window.setWidgetResizable(true);
    window.resize(gallery.page()->sizeHint().width() + 24, 900);
    window.show();

    if (!parser.isSet(screenshots)) {
        return application.exec();
    }
    const QDir folder(parser.value(screenshots));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "gallery: cannot make %s\n", qUtf8Printable(folder.path()));
        return 1;
    }
    int status = 0;
    // One turn of the loop lets every sample lay itself out first.
    QTimer::singleShot(0, &application, [&] {
        status = gallery.save(folder) ? 0 : 1;
        application.quit();
    });
    application.exec();
    return status;
}
