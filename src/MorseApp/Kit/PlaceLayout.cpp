#include "MorseApp/Kit/PlaceLayout.h"

#include "MorseApp/Kit/StageView.h"
#include "MorseWidgets/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

#include <cmath>

namespace kestrune {

namespace {

// Hidden now, gone when the event loop comes round.
void retire(QWidget* widget) {
    if (widget != nullptr) {
        widget->hide();
        widget->deleteLater();
    }
}

} // namespace

int PlaceLayout::stageHeight(double height) {
    if (!std::isfinite(height) || height <= 0) {
        return 0;
    }
    // std::round takes halves away from zero.
    return static_cast<int>(std::min(std::round(height * stageShare), double(QWIDGETSIZE_MAX)));
}

PlaceLayout::PlaceLayout(MachineBridge& bridge, std::optional<QImage> still, QWidget* parent)
    : QWidget(parent)
    , m_stage(new StageView(bridge, std::move(still), this)) {
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, Theme::accent());
    setPalette(tinted);
    arrange();
}

PlaceLayout::~PlaceLayout() = default;

void PlaceLayout::setPanel(QWidget* panel) {
    if (panel == m_panel) {
        return;
    }
    // A panel that goes with the focus would pass it on to the next Tab stop, the toolbar's
    // first button, where Space would press it. The focus stays here instead, on no control.
    // Only the switch the user was choosing with (the old panel's focus proxy: the Learn tabs'
    // picker, whose arrows replace the panel) hands it on to the new panel's.
    QWidget* focus = QApplication::focusWidget();
    const bool hadFocus = m_panel != nullptr && m_panel->isAncestorOf(focus);
    const bool onSwitch =
        hadFocus && m_panel->focusProxy() != nullptr &&
        (focus == m_panel->focusProxy() || m_panel->focusProxy()->isAncestorOf(focus));
    if (hadFocus) {
        setFocus(Qt::OtherFocusReason);
    }
    retire(m_panel);
    m_panel = panel;
    if (m_panel != nullptr) {
        m_panel->setParent(this);
        m_panel->show();
        if (onSwitch && m_panel->focusProxy() != nullptr) {
            m_panel->setFocus(Qt::TabFocusReason);
        }
    }
    arrange();
}

void PlaceLayout::setStageOverlay(QWidget* overlay) {
    if (overlay == m_overlay) {
        return;
    }
    retire(m_overlay);
    m_overlay = overlay;
    if (m_overlay != nullptr) {
        m_overlay->setParent(this);
        m_overlay->show();
    }
    arrange();
}

void PlaceLayout::arrange() {
    const int stage = stageHeight(height());
    m_stage->setGeometry(0, 0, width(), stage);
    if (m_panel != nullptr) {
        m_panel->setGeometry(0, stage, width(), height() - stage);
    }
    if (m_overlay != nullptr) {
        QSize size = m_overlay->sizeHint();
        if (!size.isValid()) {
            size = m_overlay->size(); // a widget that gives no hint keeps the size it was given
        }
        size = size.expandedTo(m_overlay->minimumSize());
        const int x = layoutDirection() == Qt::RightToLeft
                          ? overlayTrailing
                          : width() - overlayTrailing - size.width();
        m_overlay->setGeometry(x, overlayTop, size.width(), size.height());
        m_overlay->raise();
    }
}

bool PlaceLayout::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutRequest: // a child's size hint changed
    case QEvent::LayoutDirectionChange:
        arrange();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PlaceLayout::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void PlaceLayout::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Theme::studio());
}

} // namespace kestrune
