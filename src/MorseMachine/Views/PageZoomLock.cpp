#include "MorseMachine/Views/PageZoomLock.h"

#include <QChildEvent>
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
    m_view->installEventFilter(this);
    for (QObject* child : m_view->children()) {
        if (child->isWidgetType()) {
            child->installEventFilter(this);
        }
    }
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

bool PageZoomLock::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view) {
        if (event->type() == QEvent::ChildAdded) {
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType()) {
                child->installEventFilter(this);
            }
        }
        return false;
    }
    // Here on: the child the engine draws the page into.
    if (zooms(event)) {
        event->accept();
        return true;
    }
    return false;
}

void PageZoomLock::restore() {
    if (QWebEnginePage* page = m_view->page(); page && page->zoomFactor() != 1.0) {
        page->setZoomFactor(1.0);
    }
}

} // namespace kestrune
