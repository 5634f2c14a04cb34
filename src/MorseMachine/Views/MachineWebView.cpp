#include "MorseMachine/Views/MachineWebView.h"

#include "MorseMachine/Views/Linux/X11WindowBackground.h"
#include "MorseMachine/Views/Linux/X11WindowCover.h"
#include "MorseMachine/Views/PageZoomLock.h"

#include <QChildEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QRectF>
#include <QWebEnginePage>
#include <QWindow>

#include <utility>

namespace kestrune {

namespace {
// Debug lines (the page hidden and shown again) only when QT_LOGGING_RULES asks for them.
Q_LOGGING_CATEGORY(pageVisibilityLog, "com.vantorel.kestrune.machine.visibility", QtInfoMsg)
} // namespace

MachineWebView::MachineWebView(QWidget* parent)
    : QWebEngineView(parent)
    , m_cover(new X11WindowCover(this)) {
    connect(m_cover, &X11WindowCover::coveredChanged, this, &MachineWebView::updatePageVisibility);
    // The zoom gestures are taken in eventFilter(), with the clicks.
    new PageZoomLock(this);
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

bool MachineWebView::isPageShown() const {
    const QWindow* window = m_window.data();
    return isVisible() && window && window->isExposed() &&
           !window->windowStates().testFlag(Qt::WindowMinimized) && !m_cover->covered();
}

void MachineWebView::followWindow() {
    QWindow* window = this->window() ? this->window()->windowHandle() : nullptr;
    if (window != m_window) {
        if (m_window) {
            m_window->removeEventFilter(this);
            disconnect(m_window, nullptr, this, nullptr);
        }
        m_window = window;
        if (m_window) {
            // Exposure follows unmapping; a minimised window's state changes at once.
            m_window->installEventFilter(this);
            connect(m_window, &QWindow::windowStateChanged, this,
                    &MachineWebView::updatePageVisibility);
            connect(m_window, &QWindow::visibleChanged, this,
                    &MachineWebView::updatePageVisibility);
        }
    }
    watchCover();
    updatePageVisibility();
}

void MachineWebView::watchCover() {
    // Only a window the platform has made: asking its id would make it.
    const WId made = m_window && m_window->handle() ? m_window->winId() : 0;
    m_cover->watch(made);
    // A grown window shows its own colour, not black, until its picture at the new size comes.
    if (made != 0 && window()) {
        setX11WindowBackground(made, window()->palette().color(QPalette::Window));
    }
}

void MachineWebView::updatePageVisibility() {
    // Later: the view's own show and hide handling sets the page's visibility too, after this.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const bool shown = isPageShown();
            if (QWebEnginePage* page = this->page(); page && page->isVisible() != shown) {
                page->setVisible(shown);
            }
            if (std::exchange(m_pageShown, shown) != shown) {
                qCDebug(pageVisibilityLog, "machine page: %s", shown ? "shown" : "hidden");
            }
        },
        Qt::QueuedConnection);
}

bool MachineWebView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
        // The page draws into a child widget made by the engine when the page is set and again
        // after a content process ends; its clicks and zoom gestures are watched there.
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType()) {
            child->installEventFilter(this);
        }
        break;
    case QEvent::ChildPolished:
        // The page takes no key and could show no focus, so Tab passes the machine by. A click
        // still gives it the focus, as before: it is no control, so Space keys then.
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType()) {
            static_cast<QWidget*>(child)->setFocusPolicy(Qt::ClickFocus);
        }
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        followWindow();
        break;
    default:
        break;
    }
    return QWebEngineView::event(event);
}

bool MachineWebView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        const QEvent::Type type = event->type();
        if (type == QEvent::PlatformSurface) {
            watchCover();
        }
        if (type == QEvent::Expose || type == QEvent::PlatformSurface) {
            updatePageVisibility();
        }
        return false;
    }
    // Here on: the child the engine draws the page into.
    if (PageZoomLock::zooms(event)) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && window() && !window()->isActiveWindow()) {
        auto* press = static_cast<QMouseEvent*>(event);
        const auto* widget = static_cast<QWidget*>(watched);
        const QPointF at = mapFromGlobal(widget->mapToGlobal(press->position()));
        if (!acceptsFirstMouse(at)) {
            window()->activateWindow();
            return true;
        }
    }
    return QWebEngineView::eventFilter(watched, event);
}

} // namespace kestrune
