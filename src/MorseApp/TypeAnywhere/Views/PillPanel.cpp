/*
 * Fades the pill's window in and out and fits its place and shape to the screen and display.
 * Showing cancels a waiting order-out, then settles shape and position before the window appears;
 * hiding starts the fade and leaves the removal to the scheduler. Both go through one cancel
 * handle, so a single order-out waits at a time. Models pass straight to the child view, which
 * draws the capsule over the shadow painted here.
 */
#include "MorseApp/TypeAnywhere/Views/PillPanel.h"

#include "MorseApp/TypeAnywhere/Views/Linux/X11Compositing.h"
#include "MorseApp/TypeAnywhere/Views/PillLayout.h"
#include "MorseApp/TypeAnywhere/Views/PillView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRegion>
#include <QScreen>

namespace kestrune {

PillPanel::PillPanel(Scheduler schedule, std::function<QScreen*()> pointerScreen,
                     std::function<bool()> compositing)
    : QWidget(nullptr, panelFlags)
    , m_schedule(std::move(schedule))
    , m_pointerScreen(pointerScreen ? std::move(pointerScreen) : &PillPanel::pointerScreen)
    , m_compositing(compositing ? std::move(compositing) : X11Compositing::question())
    , m_self(std::make_shared<PillPanel*>(this)) {
    setWindowTitle(QStringLiteral("Kestrune Pill"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    const int side = PillPlacement::margin;
    setFixedSize(static_cast<int>(PillLayout::width) + 2 * side,
                 static_cast<int>(PillLayout::height) + 2 * side);
    m_pill = new PillView({}, this);
    m_pill->move(side, side);
    m_pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade = new QPropertyAnimation(this, "windowOpacity", this);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    // A screen that goes away while the pill shows moves it to one that is there.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
        // A hidden panel needs no move, as each show places it anew.
        if (isVisible()) {
            place();
        }
    });
}

PillPanel::~PillPanel() {
    // Dropped before the cancel, so an order-out that ran even so would find no panel to touch.
    m_self.reset();
    if (m_pendingOrderOut) {
        m_pendingOrderOut();
    }
}

QScreen* PillPanel::pointerScreen() {
    if (QScreen* under = QGuiApplication::screenAt(QCursor::pos())) {
        return under;
    }
    return QGuiApplication::primaryScreen();
}

void PillPanel::place() {
    QScreen* screen = m_pointerScreen();
    if (!screen) {
        return;
    }
    setGeometry(PillPlacement::panel(screen->geometry(), screen->availableGeometry()));
    // The view draws its label pictures again at this screen's pixel ratio.
    m_pill->setScale(screen->devicePixelRatio());
}

QRegion PillPanel::capsuleShape() {
    QPainterPath capsule;
    capsule.addRoundedRect(
        QRectF(PillPlacement::margin, PillPlacement::margin, PillLayout::width, PillLayout::height),
        PillLayout::cornerRadius, PillLayout::cornerRadius);
    return QRegion(capsule.toFillPolygon().toPolygon());
}

void PillPanel::followCompositing() {
    const bool composited = m_compositing();
    // The flag starts out true, so the first answer of no gets past this test and sets the mask.
    if (composited == m_composited) {
        return;
    }
    m_composited = composited;
    if (composited) {
        clearMask();
    } else {
        setMask(capsuleShape());
    }
    // Qualified because the update taking a model hides QWidget's own.
    QWidget::update();
}

void PillPanel::show() {
    if (m_pendingOrderOut) {
        // The member is emptied before the cancel runs, so the panel no longer counts an order-out
        // as pending during the call.
        std::exchange(m_pendingOrderOut, nullptr)();
    }
    followCompositing();
    place();
    // A panel still fading out stays visible and keeps its opacity: shown again at 0.4, it climbs
    // from 0.4 instead of flashing to 0.
    if (!isVisible()) {
        setWindowOpacity(0);
        QWidget::show();
    }
    fadeAlpha(1.0, fadeIn);
}

void PillPanel::hide() {
    fadeAlpha(0.0, fadeOut);
    if (m_pendingOrderOut) {
        std::exchange(m_pendingOrderOut, nullptr)();
    }
    // With no scheduler nothing could end the fade later, so the panel leaves at once.
    if (!m_schedule) {
        QWidget::hide();
        return;
    }
    // The callback holds only a weak pointer, so it does not keep the holder alive and does
    // nothing once the panel is gone.
    m_pendingOrderOut = m_schedule(fadeOut, [weak = std::weak_ptr(m_self)] {
        if (const auto self = weak.lock()) {
            (*self)->m_pendingOrderOut = nullptr;
            (*self)->QWidget::hide();
        }
    });
}

void PillPanel::update(const PillModel& model) {
    m_pill->setModel(model);
}

void PillPanel::fadeAlpha(double alpha, double duration) {
    m_fade->stop();
    m_fade->setDuration(static_cast<int>(duration * 1000));
    // Starting from the present opacity lets a fade turn round midway without a jump.
    m_fade->setStartValue(windowOpacity());
    m_fade->setEndValue(alpha);
    m_fade->start();
}

void PillPanel::paintEvent(QPaintEvent*) {
    if (!m_composited) {
        return;
    }
    // The capsule's own shadow, black at 22 % fading out over 10 points, 3 points down.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF capsule(PillPlacement::margin, PillPlacement::margin + 3, PillLayout::width,
                         PillLayout::height);
    constexpr int rings = 10;
    // The rings overlap, so the shade builds up inward: 9.5 points out only the largest covers, at
    // 0.022, while at the edge all ten stack to about 0.20. The farthest reach, 10 + 3 points
    // downward, stays within the margin of 16.
    for (int ring = rings; ring > 0; --ring) {
        const double grow = ring;
        painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(0.22 / rings)));
        painter.drawRoundedRect(capsule.adjusted(-grow, -grow, grow, grow),
                                PillLayout::cornerRadius + grow, PillLayout::cornerRadius + grow);
    }
}

} // namespace kestrune
