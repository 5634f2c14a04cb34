#include "MorseMachine/Views/MachineWebView.h"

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
    // Qt makes and destroys the native window at the top-level widget, which says so by a
    // WinIdChange there (a child without a native window of its own hears nothing); its QWindow
    // may be a new one each time.
    QWidget* topLevel = this->window();
    if (topLevel != m_topLevel) {
        if (m_topLevel && m_topLevel != this) {
            m_topLevel->removeEventFilter(this);
        }
        m_topLevel = topLevel;
        if (m_topLevel && m_topLevel != this) {
            m_topLevel->installEventFilter(this);
        }
    }
    QWindow* window = topLevel ? topLevel->windowHandle() : nullptr;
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
    // Only a native window Qt has made: asking the top-level's winId() would make one.
    m_cover->watch(m_topLevel ? m_topLevel->internalWinId() : 0);
    updatePageVisibility();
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
        // after a content process ends; its clicks are watched there.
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
    case QEvent::WinIdChange: // the view is the top-level itself
        followWindow();
        break;
    default:
        break;
    }
    return QWebEngineView::event(event);
}

bool MachineWebView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_topLevel) {
        if (event->type() == QEvent::WinIdChange) {
            followWindow();
        }
        return false;
    }
    if (watched == m_window) {
        if (event->type() == QEvent::Expose) {
            updatePageVisibility();
        }
        return false;
    }
    // Here on: the child the engine draws the page into.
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
