/*
 * Helpers that give the Library's widgets a common look: faces for a tape, secondary text on a
 * label and a symbol as a label. They keep no state, and colours are read from the theme at the
 * call.
 */
#include "MorseApp/Library/LibraryLook.h"

#include "MorseWidgets/Theme.h"
#include "MorseCore/MorseTable.h"

#include <QLabel>
#include <QPalette>

namespace kestrune {

std::vector<GlyphFace> LibraryLook::faces(const QString& text) {
    std::vector<GlyphFace> faces;
    for (const QChar character : text) {
        // Characters without a code are left out, so there can be fewer faces than characters.
        if (const auto code = MorseTable::code(QString(character))) {
            faces.push_back({QString(character), *code});
        }
    }
    return faces;
}

void LibraryLook::setSecondary(QLabel* label, const QFont& font) {
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryLabel());
    label->setPalette(palette);
}

QLabel* LibraryLook::symbolLabel(LibrarySymbols::Symbol symbol, qreal side, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(LibrarySymbols::pixmap(symbol, side, Theme::secondaryLabel(), 2));
    // Rounded up to whole points, so 15.5 gives 16, and the picture is scaled to fill the label
    // whatever its pixel size.
    label->setFixedSize(qCeil(side), qCeil(side));
    label->setScaledContents(true);
    return label;
}

} // namespace kestrune
