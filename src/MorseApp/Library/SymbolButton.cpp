/*
 * Draws a symbol where a quiet button would have its text, and puts a spinner in its place while
 * the button is working.
 */
#include "MorseApp/Library/SymbolButton.h"

#include "MorseWidgets/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace kestrune {

// The base gets an empty text, so the name reaches the user only as the tooltip and the accessible
// name.
SymbolButton::SymbolButton(LibrarySymbols::Symbol symbol, const QString& name, QWidget* parent)
    : QuietButton(QString(), parent)
    , m_symbol(symbol) {
    setToolTip(name);
    setAccessibleName(name);
}

QSize SymbolButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // The height follows the font although no text is drawn.
    return {qCeil(symbolSize) + 2 * paddingX, metrics.height() + 2 * paddingY};
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = paintCapsule(painter);
    if (isWorking()) {
        paintSpinner(painter);
        return;
    }
    const QRectF box(bounds.center().x() - symbolSize / 2, bounds.center().y() - symbolSize / 2,
                     symbolSize, symbolSize);
    LibrarySymbols::paint(painter, box, m_symbol,
                          isEnabled() ? Theme::label() : Theme::tertiaryLabel());
}

} // namespace kestrune
