#include "MorseApp/Library/SymbolButton.h"

#include "MorseApp/Kit/Painting.h"
#include "MorseApp/Kit/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace kestrune {

SymbolButton::SymbolButton(LibrarySymbols::Symbol symbol, const QString& name, QWidget* parent)
    : QuietButton(QString(), parent)
    , m_symbol(symbol) {
    setToolTip(name);
    setAccessibleName(name);
}

QSize SymbolButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {qCeil(symbolSize) + 2 * paddingX, metrics.height() + 2 * paddingY};
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? pressedOpacity : 1);
    const QRectF bounds = rect();
    if (const qreal fill = fillOpacity(); fill > 0) {
        painter.fillPath(Painting::continuousRect(bounds, bounds.height() / 2),
                         QColor::fromRgbF(0, 0, 0, fill));
    }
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
