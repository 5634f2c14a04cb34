/*
 * Shows either a still picture, painted here, or a live machine view as a child filling the
 * widget; setStill switches between them, from the constructor on. The scaled picture is a cache
 * that setStill and a resize drop and the next paint builds again.
 */
#include "MorseApp/Kit/StageView.h"

#include "MorseWidgets/Accessibility.h"
#include "MorseMachine/Views/MachineContainerView.h"
#include "MorseMachine/Views/MachineView.h"

#include <QPainter>

#include <algorithm>

namespace kestrune {

namespace {

// `image` scaled to cover `bounds` with its aspect kept, centred: what overhangs is cut.
QRectF coverRect(QSizeF image, QSizeF bounds) {
    // The larger ratio covers both sides: a 400 x 300 image in 800 x 300 is scaled by 2 to 800 x
    // 600 and starts at y = -150.
    const qreal scale = std::max(bounds.width() / image.width(), bounds.height() / image.height());
    const QSizeF size = image * scale;
    return {QPointF((bounds.width() - size.width()) / 2, (bounds.height() - size.height()) / 2),
            size};
}

} // namespace

StageView::StageView(MachineBridge& bridge, std::optional<QImage> still, QWidget* parent)
    : QWidget(parent)
    , m_bridge(bridge) {
    setStill(std::move(still));
}

StageView::~StageView() = default;

void StageView::setStill(std::optional<QImage> still) {
    m_still = std::move(still);
    // A new picture on a stage of unchanged size would pass the size test in paintEvent, so the
    // old scaling must go here.
    m_scaled = {};
    if (m_still) {
        if (m_machine != nullptr) {
            m_machine->container()->tearDown();
            // Deletion waits for the event loop, so the view is hidden now. Clearing the pointer
            // keeps later resizes off it and lets the next switch to live make a new one.
            m_machine->hide();
            m_machine->deleteLater();
            m_machine = nullptr;
        }
        setAccessibleName(QString::fromLatin1(stillName));
        Accessibility::setRole(this, QAccessible::Graphic);
    } else {
        setAccessibleName({});
        Accessibility::setRole(this, std::nullopt);
        if (m_machine == nullptr) {
            m_machine = new MachineView(m_bridge, this);
            m_machine->setGeometry(rect());
            // A child added to a parent already on screen stays hidden until it is shown.
            m_machine->show();
        }
    }
    update();
}

void StageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scaled = {};
    if (m_machine != nullptr) {
        m_machine->setGeometry(rect());
    }
}

void StageView::paintEvent(QPaintEvent*) {
    // A null image has no width or height for coverRect to divide by.
    if (!m_still || m_still->isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The ratio is compared as well, since it can change without a resize when the window moves to
    // another screen.
    if (m_scaled.size() != pixels || m_scaled.devicePixelRatio() != ratio) {
        // Scale once per size, into an image just as large as the stage.
        m_scaled = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_scaled.fill(Qt::transparent);
        QPainter scaler(&m_scaled);
        scaler.setRenderHint(QPainter::SmoothPixmapTransform);
        scaler.drawImage(coverRect(QSizeF(m_still->size()), QSizeF(pixels)), *m_still,
                         QRectF(m_still->rect()));
        scaler.end();
        // Set only after the drawing, so that the scaler worked in plain pixels, as coverRect's
        // result is.
        m_scaled.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_scaled);
}

} // namespace kestrune
