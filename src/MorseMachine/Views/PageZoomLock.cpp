#include "MorseMachine/Views/PageZoomLock.h"

#include <QNativeGestureEvent>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>

namespace kestrune {

PageZoomLock::PageZoomLock(QWebEngineView* view)
    : QObject(view)
    , m_view(view) {
    // Not at once: asking the view for its page before it is given one makes a page of the
    // default profile.
    connect(m_view, &QWebEngineView::loadFinished, this, &PageZoomLock::restore);
}

bool PageZoomLock::zooms(const QEvent* event) {
    switch (event->type()) {
    case QEvent::Wheel:
        return static_cast<const QWheelEvent*>(event)->modifiers().testFlag(Qt::ControlModifier);
    case QEvent::NativeGesture: {
        const Qt::NativeGestureType gesture =
            static_cast<const QNativeGestureEvent*>(event)->gestureType();
        return gesture == Qt::ZoomNativeGesture || gesture == Qt::SmartZoomNativeGesture;
    }
    default:
        return false;
    }
}

void PageZoomLock::restore() {
    if (QWebEnginePage* page = m_view->page(); page && page->zoomFactor() != 1.0) {
        page->setZoomFactor(1.0);
    }
}

} // namespace kestrune
