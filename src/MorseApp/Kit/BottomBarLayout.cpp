#include "MorseApp/Kit/BottomBarLayout.h"

#include <QSpacerItem>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrune {

namespace {

// The widgets under `control` that Tab stops at, in the order it meets them now; a compound
// widget (a spin box and its line edit) once.
std::vector<QWidget*> tabStops(QWidget* control) {
    const auto takesTab = [](const QWidget* widget) {
        return (widget->focusPolicy() & Qt::TabFocus) != 0;
    };
    // A stop of its own: it takes Tab, and nothing between it and the control does.
    const auto stop = [&](QWidget* widget) {
        if ((widget != control && !control->isAncestorOf(widget)) || !takesTab(widget)) {
            return false;
        }
        for (QWidget* up = widget; up != control;) {
            up = up->parentWidget();
            if (takesTab(up)) {
                return false;
            }
        }
        return true;
    };
    std::vector<QWidget*> found;
    QWidget* widget = control;
    do {
        if (stop(widget)) {
            found.push_back(widget);
        }
        widget = widget->nextInFocusChain();
    } while (widget != nullptr && widget != control);
    return found;
}

} // namespace

BottomBarLayout::Placement BottomBarLayout::place(qreal width, const std::array<QSizeF, 3>& sizes,
                                                  qreal chipsWidth) {
    const qreal w0 = sizes[0].width(), h0 = sizes[0].height();
    const qreal w1 = sizes[1].width(), h1 = sizes[1].height();
    const qreal w2 = sizes[2].width(), h2 = sizes[2].height();

    // Centred as a block of the chips' width, so the row does not shift when the label beside
    // the chips changes; never past the right edge, never left of the bar.
    const qreal x1 = std::max(0.0, std::min(width - w1, width / 2 - chipsWidth / 2));
    const qreal xr = width - w2;

    Placement placement;
    if (w0 + gap <= x1 && x1 + w1 + gap <= xr) {
        const qreal h = std::max({h0, h1, h2});
        placement.frames = {QRectF(QPointF(0, (h - h0) / 2), sizes[0]),
                            QRectF(QPointF(x1, (h - h1) / 2), sizes[1]),
                            QRectF(QPointF(xr, (h - h2) / 2), sizes[2])};
        placement.size = QSizeF(width, h);
        return placement;
    }

    placement.frames[1] = QRectF(QPointF(x1, 0), sizes[1]);
    const qreal r = h1 + rowGap;
    if (w0 + gap + w2 <= width) {
        const qreal h = std::max(h0, h2);
        placement.frames[0] = QRectF(QPointF(0, r + (h - h0) / 2), sizes[0]);
        placement.frames[2] = QRectF(QPointF(width - w2, r + (h - h2) / 2), sizes[2]);
        placement.size = QSizeF(width, r + h);
        return placement;
    }

    placement.frames[0] = QRectF(QPointF(std::max(0.0, (width - w0) / 2), r), sizes[0]);
    placement.frames[2] =
        QRectF(QPointF(std::max(0.0, (width - w2) / 2), r + h0 + rowGap), sizes[2]);
    placement.size = QSizeF(width, h1 + rowGap + h0 + rowGap + h2);
    return placement;
}

BottomBarLayout::BottomBarLayout(qreal chipsWidth, QWidget* parent)
    : QLayout(parent)
    , m_chipsWidth(chipsWidth) {
    setContentsMargins(0, 0, 0, 0);
}

BottomBarLayout::~BottomBarLayout() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void BottomBarLayout::setControls(QWidget* left, QWidget* middle, QWidget* right) {
    while (QLayoutItem* item = takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (QWidget* control : {left, middle, right}) {
        if (control != nullptr) {
            addWidget(control);
        } else {
            // An empty slot keeps the others where they belong.
            addItem(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
        }
    }
}

void BottomBarLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
    invalidate();
}

int BottomBarLayout::count() const {
    return static_cast<int>(m_items.size());
}

QLayoutItem* BottomBarLayout::itemAt(int index) const {
    return m_items.value(index);
}

QLayoutItem* BottomBarLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) {
        return nullptr;
    }
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

std::array<QSizeF, 3> BottomBarLayout::sizes() const {
    // A missing control, or a hidden one, takes no room.
    std::array<QSizeF, 3> sizes{};
    for (std::size_t i = 0; i < sizes.size() && i < static_cast<std::size_t>(m_items.size()); ++i) {
        const QLayoutItem* item = m_items[static_cast<qsizetype>(i)];
        if (!item->isEmpty()) {
            sizes[i] = item->sizeHint();
        }
    }
    return sizes;
}

QSize BottomBarLayout::sizeHint() const {
    const std::array<QSizeF, 3> s = sizes();
    // An open width: room for one row with both gaps.
    const qreal width = 2 * gap + s[0].width() + s[1].width() + s[2].width();
    const QSizeF size = place(width, s, m_chipsWidth).size;
    const QMargins margins = contentsMargins();
    return QSize(static_cast<int>(std::ceil(size.width())),
                 static_cast<int>(std::ceil(size.height()))) +
           QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize BottomBarLayout::minimumSize() const {
    // Never narrower than the widest control, so that stacked controls are never cut.
    const std::array<QSizeF, 3> s = sizes();
    const qreal width = std::max({s[0].width(), s[1].width(), s[2].width()});
    const QMargins margins = contentsMargins();
    const int outer = static_cast<int>(std::ceil(width)) + margins.left() + margins.right();
    return QSize(outer, heightForWidth(outer));
}

int BottomBarLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const qreal inner = std::max(0, width - margins.left() - margins.right());
    const qreal height = place(inner, sizes(), m_chipsWidth).size.height();
    return static_cast<int>(std::ceil(height)) + margins.top() + margins.bottom();
}

void BottomBarLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect bounds = rect.marginsRemoved(contentsMargins());
    const Placement placement = place(bounds.width(), sizes(), m_chipsWidth);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        QLayoutItem* item = m_items[i];
        if (i >= static_cast<qsizetype>(placement.frames.size())) {
            // The bar holds three controls; anything more gets no room.
            item->setGeometry(QRect(bounds.topLeft(), QSize(0, 0)));
            continue;
        }
        const QRectF frame = placement.frames[static_cast<std::size_t>(i)];
        item->setGeometry(QRect(bounds.left() + qRound(frame.x()), bounds.top() + qRound(frame.y()),
                                qRound(frame.width()), qRound(frame.height())));
    }
    // Stacked, the middle control's row stands above the others'.
    const bool middleFirst = placement.frames[1].bottom() <= placement.frames[0].top();
    if (m_middleFirst != middleFirst) {
        chainFocus(middleFirst);
    }
}

void BottomBarLayout::chainFocus(bool middleFirst) {
    m_middleFirst = middleFirst;
    const std::array<qsizetype, 3> order =
        middleFirst ? std::array<qsizetype, 3>{1, 0, 2} : std::array<qsizetype, 3>{0, 1, 2};
    std::vector<QWidget*> chain;
    for (const qsizetype i : order) {
        if (QWidget* control = i < m_items.size() ? m_items[i]->widget() : nullptr) {
            const std::vector<QWidget*> stops = tabStops(control);
            chain.insert(chain.end(), stops.begin(), stops.end());
        }
    }
    for (std::size_t k = 1; k < chain.size(); ++k) {
        QWidget::setTabOrder(chain[k - 1], chain[k]);
    }
}

} // namespace kestrune
