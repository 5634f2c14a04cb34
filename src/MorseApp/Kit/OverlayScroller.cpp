#include "MorseApp/Kit/OverlayScroller.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace kestrune {

OverlayScroller::OverlayScroller(QAbstractScrollArea& area)
    : QScrollBar(Qt::Vertical, &area)
    , m_area(area)
    , m_source(area.verticalScrollBar()) {
    // The area's own bar stays off and keeps the range; this one mirrors it over the view.
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::ArrowCursor);
    setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { width: %1px; background: transparent; margin: 0; }"
            "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 0.26); border-radius: %2px;"
            " min-height: 18px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(thickness)
            .arg(thickness / 2));
    m_rest.setSingleShot(true);
    m_rest.setInterval(restMs);
    connect(&m_rest, &QTimer::timeout, this, [this] { rest(); });
    connect(m_source, &QScrollBar::rangeChanged, this, [this] { follow(); });
    // Each side reads the other's value as it is now, not as it was signalled: the area may
    // settle on another value (a line's top) while the signal is still being delivered.
    connect(m_source, &QScrollBar::valueChanged, this, [this] {
        if (value() != m_source->value()) {
            setValue(m_source->value());
            wake();
        }
    });
    connect(this, &QScrollBar::valueChanged, this, [this] {
        if (m_source->value() != value()) {
            m_source->setValue(value());
        }
    });
    connect(this, &QScrollBar::sliderReleased, this, [this] { m_rest.start(); });
    area.installEventFilter(this);
    area.viewport()->installEventFilter(this);
    hide();
    follow();
    place();
}

void OverlayScroller::follow() {
    const bool grew = m_source->maximum() > maximum();
    setRange(m_source->minimum(), m_source->maximum());
    setPageStep(m_source->pageStep());
    setSingleStep(m_source->singleStep());
    setValue(m_source->value());
    if (!scrolls()) {
        m_rest.stop();
        hide();
    } else if (grew) {
        // More to scroll through: shown for a moment, as when scrolled.
        wake();
    }
}

void OverlayScroller::place() {
    const QRect view = m_area.viewport()->geometry();
    const int right = m_area.contentsRect().right();
    setGeometry(right + 1 - thickness - inset, view.top() + inset, thickness,
                std::max(0, view.height() - 2 * inset));
}

void OverlayScroller::wake() {
    if (!scrolls()) {
        return;
    }
    if (isHidden()) {
        show();
        raise();
    }
    m_rest.start();
}

void OverlayScroller::rest() {
    if (underMouse() || isSliderDown()) {
        m_rest.start();
        return;
    }
    hide();
}

bool OverlayScroller::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        // The area lays out its view in its own resize handling, after this filter.
        if (watched == m_area.viewport()) {
            place();
        }
        break;
    case QEvent::Enter:
    case QEvent::Wheel:
        wake();
        break;
    default:
        break;
    }
    return QScrollBar::eventFilter(watched, event);
}

} // namespace kestrune
