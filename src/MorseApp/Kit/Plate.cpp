#include "MorseApp/Kit/Plate.h"

#include "MorseWidgets/Painting.h"

#include <QChildEvent>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrune {

namespace {

// The hairline border, drawn over the plate's content.
class PlateBorder final : public QWidget {
public:
    explicit PlateBorder(Plate& plate)
        : QWidget(&plate)
        , m_plate(plate) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Painting::plateBorder(painter, QRectF(rect()), m_plate.cornerRadius());
    }

private:
    Plate& m_plate;
};

// The pixels of `size` that `path` covers completely. An antialiased pixel on the edge is left
// out: the plate's own smooth edge shows there instead of a hard-cut child.
QRegion coveredPixels(const QPainterPath& path, QSize size) {
    if (size.isEmpty()) {
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, Qt::black);
    }
    constexpr int opaque = 250; // rounding in the rasteriser leaves some inner pixels at 254
    QRegion region;
    std::vector<std::pair<int, int>> spans, previous;
    int bandTop = 0;
    const auto closeBand = [&](int bottom) {
        for (const auto& [left, right] : previous) {
            region += QRect(QPoint(left, bandTop), QPoint(right, bottom - 1));
        }
    };
    for (int y = 0; y < size.height(); ++y) {
        spans.clear();
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < size.width();) {
            if (qAlpha(line[x]) < opaque) {
                ++x;
                continue;
            }
            const int left = x;
            while (x < size.width() && qAlpha(line[x]) >= opaque) {
                ++x;
            }
            spans.emplace_back(left, x - 1);
        }
        // Rows with the same spans make one band, so the region stays a few rectangles.
        if (spans != previous) {
            closeBand(y);
            previous = spans;
            bandTop = y;
        }
    }
    closeBand(size.height());
    return region;
}

qreal validRadius(qreal radius) {
    return std::isfinite(radius) ? std::max(radius, 0.0) : 0.0;
}

} // namespace

Plate::Plate(qreal cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(validRadius(cornerRadius)) {
    m_border = new PlateBorder(*this);
    reshape();
}

void Plate::setCornerRadius(qreal radius) {
    radius = validRadius(radius);
    if (radius == m_cornerRadius) {
        return;
    }
    m_cornerRadius = radius;
    reshape();
}

QPainterPath Plate::shape() const {
    return Painting::continuousRect(QRectF(rect()), m_cornerRadius);
}

void Plate::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Painting::plateBackground(painter, QRectF(rect()), m_cornerRadius);
}

void Plate::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reshape();
}

void Plate::reshape() {
    m_inside = m_cornerRadius > 0 ? coveredPixels(shape(), size()) : QRegion(rect());
    m_border->setGeometry(rect());
    m_border->raise();
    for (QObject* child : children()) {
        if (isContent(child)) {
            clipChild(static_cast<QWidget*>(child));
        }
    }
    update();
}

bool Plate::isContent(const QObject* child) const {
    // While the border itself is being made, m_border is still null: it is no content.
    return m_border != nullptr && child != m_border && child->isWidgetType();
}

void Plate::clipChild(QWidget* child) {
    if (child->isWindow()) {
        return;
    }
    const QRect frame = child->geometry();
    if ((QRegion(frame) - m_inside).isEmpty()) {
        if (!child->mask().isEmpty()) {
            child->clearMask();
        }
        return;
    }
    QRegion visible = m_inside.intersected(frame).translated(-frame.topLeft());
    if (visible.isEmpty()) {
        // An empty mask means no mask at all; a pixel off the widget hides all of it.
        visible = QRegion(-1, -1, 1, 1);
    }
    if (child->mask() != visible) {
        child->setMask(visible);
    }
}

void Plate::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    QObject* child = event->child();
    if (event->added() && isContent(child)) {
        child->installEventFilter(this);
        m_border->raise();
    } else if (event->polished() && isContent(child)) {
        clipChild(static_cast<QWidget*>(child));
    }
}

bool Plate::eventFilter(QObject* watched, QEvent* event) {
    if (watched->parent() == this && isContent(watched)) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            clipChild(static_cast<QWidget*>(watched));
            break;
        case QEvent::ZOrderChange:
            m_border->raise();
            break;
        case QEvent::ParentAboutToChange:
            // Leaving for another parent: it takes no cut of ours along. (A child being
            // destroyed gets no such event and needs nothing.)
            watched->removeEventFilter(this);
            static_cast<QWidget*>(watched)->clearMask();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kestrune
