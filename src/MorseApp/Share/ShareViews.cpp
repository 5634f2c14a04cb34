/*
 * Draws the stage's round share button and the sheet that reports a video being made, both steered
 * by the share controller's model. Each widget subscribes to just the parts of the model it shows,
 * and its callback ignores the delivered part and reads the whole current model in follow. Control
 * goes back through two calls: a click on the plate opens a share for the stage, and Cancel or
 * Escape asks the controller to cancel. The plate adds two values of its own, whether its place is
 * in front and the angle of its spinner.
 */
#include "MorseApp/Share/ShareViews.h"

#include "MorseApp/Kit/Copy.h"
#include "MorseWidgets/Painting.h"
#include "MorseApp/Kit/Symbols.h"
#include "MorseWidgets/Theme.h"
#include "MorseApp/Share/ShareController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

namespace kestrune {

StageSharePlate::StageSharePlate(ShareController& share, QWidget* parent)
    : QAbstractButton(parent)
    , m_share(share) {
    // A click must not take the keyboard focus from the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Share the tape as an image"));
    setAccessibleName(QStringLiteral("Share the tape as an image"));
    setCursor(Qt::PointingHandCursor);
    resize(sizeHint());
    m_spinAnimation.setStartValue(0.0);
    m_spinAnimation.setEndValue(360.0);
    m_spinAnimation.setDuration(900);
    // Minus one loops without end, so the spinner turns until follow stops it.
    m_spinAnimation.setLoopCount(-1);
    connect(&m_spinAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_spin = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::clicked, this,
            [this] { m_share.open(ShareSite::stage, this); });
    m_model = share.model().subscribePart(
        [](const ShareModel& model) {
            return std::tuple(model.busy(), model.working, model.plateShown);
        },
        [this](const auto&) { follow(m_share.model().value()); });
}

// The model may not have changed here, so follow is run by hand to apply the new flag.
void StageSharePlate::setAtStage(bool atStage) {
    m_atStage = atStage;
    follow(m_share.model().value());
}

// Half opacity covers the wait between busy and working; once working is set the plate is opaque
// again and carries the spinner.
qreal StageSharePlate::plateOpacity() const {
    return m_share.busy() && !m_share.working() ? 0.5 : 1.0;
}

bool StageSharePlate::spinnerShown() const {
    return m_share.working();
}

void StageSharePlate::follow(const ShareModel& model) {
    // Visibility is set before the test below, because isVisible reads its result: a hidden plate
    // runs no animation.
    setVisible(m_atStage && model.plateShown);
    // A disabled button emits no clicked signal, so a second share cannot be opened from here
    // while one is made.
    setEnabled(!model.busy());
    if (model.working && isVisible()) {
        if (m_spinAnimation.state() != QAbstractAnimation::Running) {
            m_spinAnimation.start();
        }
    } else {
        m_spinAnimation.stop();
    }
    update();
}

bool StageSharePlate::hitButton(const QPoint& at) const {
    const QPointF d = QPointF(at) - QRectF(rect()).center();
    // Compares squared distances, which spares the root: with side 28 the limit is 196, and the
    // corner (0, 0), 14 away on both axes, gives 392 and misses.
    return d.x() * d.x() + d.y() * d.y() <= side * side / 4.0;
}

void StageSharePlate::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(plateOpacity());
    // One point is left free on every side for the shadow, since the widget cannot paint beyond
    // its own rectangle.
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addEllipse(circle);
    QColor shadow = Theme::hairline();
    shadow.setAlphaF(0.08f);
    Painting::paintShadow(painter, shape, shadow, 1, QPointF(0, 0.5));
    QColor fill(Qt::white);
    fill.setAlphaF(0.85f);
    painter.fillPath(shape, fill);

    QPen pen(Theme::secondaryLabel(), 1.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF centre = circle.center();
    if (spinnerShown()) {
        const QRectF box(centre.x() - 6, centre.y() - 6, 12, 12);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
        // turns the spinner clockwise: at 90 degrees the arc starts at -1440. Its length is three
        // quarters of the circle.
        painter.drawArc(box, static_cast<int>(-m_spin * 16), 270 * 16);
        return;
    }
    Symbols::shareArrow(painter, QRectF(centre.x() - 6, centre.y() - 6.5, 12, 12));
}

ShareProgressSheet::ShareProgressSheet(ShareController& share, QWidget* parent)
    : QDialog(parent)
    , m_share(share)
    , m_bar(new QProgressBar(this))
    , m_notice(new QLabel(Copy::Share::videoFirstSeconds(), this)) {
    setObjectName(QStringLiteral("shareProgress"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Making the video\u2026"), this);
    title->setFont(TypeScale::title());
    column->addWidget(title);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(QStringLiteral("Making the video\u2026"));
    column->addWidget(m_bar);
    auto* row = new QHBoxLayout;
    m_notice->setFont(TypeScale::caption());
    m_notice->setWordWrap(true);
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryLabel());
    m_notice->setPalette(palette);
    row->addWidget(m_notice, 1);
    row->addSpacing(8);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default, so without this Return could press Cancel.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &ShareProgressSheet::reject);
    row->addWidget(cancel);
    column->addLayout(row);
    m_model = share.model().subscribePart(
        [](const ShareModel& model) {
            // The note is reduced to the one question the sheet asks of it, whether it is the
            // notice about the first seconds.
            return std::pair(model.progress, model.note == Copy::Share::videoFirstSeconds());
        },
        [this](const auto&) { follow(m_share.model().value()); });
}

void ShareProgressSheet::follow(const ShareModel& model) {
    // A model without progress shows a full bar. The half added below rounds to the nearest step:
    // 0.4567 gives 457 of 1000.
    const double fraction = model.progress.value_or(1.0);
    m_bar->setValue(static_cast<int>(fraction * 1000 + 0.5));
    m_bar->setAccessibleDescription(Copy::Share::percent(fraction));
    m_notice->setVisible(model.note == Copy::Share::videoFirstSeconds());
}

// The base class is not called, so this request does not itself close the sheet; it only reaches
// the controller.
void ShareProgressSheet::reject() {
    m_share.cancel();
}

} // namespace kestrune
