/*
 * Registers the font files compiled into the program as Qt resources and keeps the family names
 * they report. All three accessors read one function-local static, so whichever is called first
 * does the registration, and later calls only read the kept result.
 */
#include "MorseWidgets/BundledFonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <initializer_list>

namespace kestrune::BundledFonts {

namespace {

struct Family {
    QString name;
    bool whole = false;
};

// Every file registered; the family's name as the files give it, else the name they are known by.
Family registered(std::initializer_list<const char*> files, const QString& known) {
    Family out;
    int faces = 0;
    for (const char* file : files) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A file that fails to register gets the id -1 and is not counted, but the loop goes on to
        // the rest.
        if (id >= 0 && !families.isEmpty()) {
            out.name = families.front();
            ++faces;
        }
    }
    // With two of three files registered, `whole` is false while `name` still comes from those
    // two.
    out.whole = faces == static_cast<int>(files.size());
    if (out.name.isEmpty()) {
        out.name = known;
    }
    return out;
}

struct Loaded {
    Family sans;
    Family monospaced;
};

const Loaded& loaded() {
    static const Loaded result{
        registered(
            {":/fonts/Inter-Regular.otf", ":/fonts/Inter-Medium.otf", ":/fonts/Inter-SemiBold.otf"},
            QStringLiteral("Inter")),
        registered({":/fonts/DejaVuSansMono.ttf", ":/fonts/DejaVuSansMono-Bold.ttf"},
                   QStringLiteral("DejaVu Sans Mono")),
    };
    return result;
}

} // namespace

bool load() {
    return loaded().sans.whole && loaded().monospaced.whole;
}

QString sans() {
    return loaded().sans.name;
}

QString monospaced() {
    return loaded().monospaced.name;
}

} // namespace kestrune::BundledFonts
