#include "MorseApp/Kit/PanelPart.h"

#include <QWidget>

namespace kestrune {

PanelFrames merged(PanelFrames earlier, const PanelFrames& later) {
    for (const auto& [part, frame] : later) {
        earlier.insert_or_assign(part, frame);
    }
    return earlier;
}

PanelFrames panelFrame(PanelPart part, const QWidget& widget) {
    const QWidget* window = widget.window();
    // Hidden by itself or by a parent inside the window: it has no place on screen. A window
    // not yet shown still lays its widgets out, so their frames count.
    if (window != &widget && !widget.isVisibleTo(window)) {
        return {};
    }
    const QPoint origin = widget.mapTo(window, QPoint(0, 0));
    return {{part, QRectF(origin, widget.size())}};
}

} // namespace kestrune
