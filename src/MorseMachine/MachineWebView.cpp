/*
 * Decides whether a mouse press in an inactive window reaches the machine page or only activates
 * the window. The event handler puts a filter on each child widget as it is added, and the filter
 * lets a press through when it falls inside the stored key area.
 */
#include "MorseMachine/MachineWebView.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QRectF>

namespace kestrune {

MachineWebView::MachineWebView(QWidget* parent)
    : QWebEngineView(parent) {
    setContextMenuPolicy(Qt::NoContextMenu);
    setAccessibleName(QStringLiteral("Morse key"));
}

bool MachineWebView::acceptsFirstMouse(std::optional<QPointF> at) const {
    if (!at || !m_keyArea) {
        return false;
    }
    const QRectF area(m_keyArea->x, m_keyArea->y, m_keyArea->width, m_keyArea->height);
    return area.contains(*at);
}

bool MachineWebView::event(QEvent* event) {
    // The page draws into a child widget made by the engine; its clicks are watched there.
    if (event->type() == QEvent::ChildAdded) {
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType()) {
            child->installEventFilter(this);
        }
    }
    return QWebEngineView::event(event);
}

bool MachineWebView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && window() && !window()->isActiveWindow()) {
        auto* press = static_cast<QMouseEvent*>(event);
        const auto* widget = static_cast<QWidget*>(watched);
        // Mapped through global coordinates, since the press is relative to the child while the
        // key area is in this view's own. With no key area yet, the press only activates the
        // window.
        const QPointF at = mapFromGlobal(widget->mapToGlobal(press->position()));
        if (!acceptsFirstMouse(at)) {
            window()->activateWindow();
            return true;
        }
    }
    return QWebEngineView::eventFilter(watched, event);
}

} // namespace kestrune
