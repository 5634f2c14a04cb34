/*
 * Builds the main window's row of icon buttons, place segments and title, lays them out by hand
 * and passes clicks on to the owner's callbacks. The constructor creates the controls as children,
 * chains their tab order and wires the clicks; the callbacks are looked up at click time, so they
 * may be set later. Resizing the bar and switching navigation both lead to one layout step, which
 * settles visibility, positions and the mask together. The icon painters rely on the pen and brush
 * that the button's paint event has set.
 */
#include "MorseApp/Shell/MainToolbar.h"

#include "MorseWidgets/FocusRing.h"
#include "MorseWidgets/Painting.h"
#include "MorseWidgets/SegmentedPicker.h"
#include "MorseCore/AppIdentity.h"
#include "MorseWidgets/Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kestrune {

namespace {

using Icon = void (*)(QPainter&, const QRectF&);

// The icons, drawn as lines in a 16-point box.
void houseIcon(QPainter& painter, const QRectF& box) {
    // Each moveTo starts a separate stroke: roof, walls, then door. The walls begin at y + 6, just
    // under the roof line, which passes x + 3.5 at about y + 5.65.
    const qreal x = box.x(), y = box.y();
    QPainterPath path;
    path.moveTo(x + 1.5, y + 7.5);
    path.lineTo(x + 8, y + 1.5);
    path.lineTo(x + 14.5, y + 7.5);
    path.moveTo(x + 3.5, y + 6);
    path.lineTo(x + 3.5, y + 14.5);
    path.lineTo(x + 12.5, y + 14.5);
    path.lineTo(x + 12.5, y + 6);
    path.moveTo(x + 6.5, y + 14.5);
    path.lineTo(x + 6.5, y + 10);
    path.lineTo(x + 9.5, y + 10);
    path.lineTo(x + 9.5, y + 14.5);
    painter.drawPath(path);
}

void booksIcon(QPainter& painter, const QRectF& box) {
    const qreal x = box.x(), y = box.y();
    painter.drawRect(QRectF(x + 1.5, y + 3, 3.5, 11.5));
    painter.drawRect(QRectF(x + 5, y + 1.5, 3.5, 13));
    // The third volume leans on the others.
    painter.save();
    // With the origin at the foot of the volume, it turns about its lower left corner. Minus 14
    // degrees tips the top to the left by about 12 * sin(14 degrees) = 2.9. The restore lets the
    // shelf line be drawn in box coordinates again.
    painter.translate(x + 10, y + 14.5);
    painter.rotate(-14);
    painter.drawRect(QRectF(0, -12, 3.5, 12));
    painter.restore();
    painter.drawLine(QPointF(x + 1, y + 14.5), QPointF(x + 15, y + 14.5));
}

void rotateIcon(QPainter& painter, const QRectF& box) {
    const QPointF centre = box.center();
    const qreal radius = 6;
    QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // An open circle turning anticlockwise, ending in an arrowhead.
    painter.drawArc(circle, 60 * 16, 280 * 16);
    // The arc is measured in sixteenths of a degree, anticlockwise from three o'clock, so it
    // starts at 60 degrees and covers 280. The tip is put on that 60 degree point, 3 right of the
    // centre and about 5.2 above it; the sine is subtracted because y grows downwards.
    const qreal end = 60.0 * std::numbers::pi / 180;
    const QPointF tip(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
    QPainterPath head;
    head.moveTo(tip + QPointF(-3.5, -1));
    head.lineTo(tip);
    head.lineTo(tip + QPointF(0.5, -3.5));
    painter.drawPath(head);
    // The cube the camera turns about.
    painter.drawRect(QRectF(centre.x() - 2, centre.y() - 2, 4, 4));
}

void gearIcon(QPainter& painter, const QRectF& box) {
    const QPointF centre = box.center();
    constexpr int teeth = 8;
    QPainterPath outline;
    // Even steps are teeth, odd steps the valleys between them, 22.5 degrees apart. Step 0 gives
    // points at about -5.6 and +5.6 degrees on radius 7, step 1 at about 16.9 and 28.1 degrees on
    // radius 5.3, and the line joining the two pairs is a flank.
    for (int k = 0; k < 2 * teeth; ++k) {
        // Each tooth spans a quarter of its period at the outer radius.
        for (const qreal offset : {-0.25, 0.25}) {
            const qreal angle = (k + offset) * std::numbers::pi / teeth;
            const qreal r = k % 2 == 0 ? 7.0 : 5.3;
            const QPointF point(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
            if (k == 0 && offset < 0) {
                outline.moveTo(point);
            } else {
                outline.lineTo(point);
            }
        }
    }
    // Joins the last valley to the first tooth; without it one flank would be missing.
    outline.closeSubpath();
    painter.drawPath(outline);
    painter.drawEllipse(centre, 2.3, 2.3);
}

// A bordered toolbar button: the quiet plate with a line icon in ink.
class ToolbarButton final : public QAbstractButton {
public:
    // The icon is a plain function pointer called on each paint, so it must not be null.
    ToolbarButton(const QString& label, const QString& toolTip, Icon icon, QWidget* parent)
        : QAbstractButton(parent)
        , m_icon(icon) {
        setAccessibleName(label);
        setToolTip(toolTip);
        // Tab reaches it, a click does not take the focus: Space keys the instrument after it.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::ArrowCursor);
        // The size is set here because MainToolbar::arrange reads each button's width and no
        // layout manager sizes it.
        resize(MainToolbar::buttonWidth, MainToolbar::buttonHeight);
    }

    QSize sizeHint() const override {
        return {MainToolbar::buttonWidth, MainToolbar::buttonHeight};
    }

protected:
    // Layers go from back to front: plate, pressed tint, border, focus ring, icon. The tint comes
    // before the border so that it does not cover the border of a pressed button.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a unit in from each side, so that a line one unit wide centred on the frame stays
        // inside the widget.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = 7;
        Painting::plateBackground(painter, frame, radius);
        if (isDown()) {
            painter.fillPath(Painting::continuousRect(frame, radius), Theme::hairline());
        }
        Painting::plateBorder(painter, frame, radius);
        if (hasFocus()) {
            FocusRing::paint(painter, QRectF(rect()), radius);
        }
        QColor ink = Theme::ink();
        if (!isEnabled()) {
            ink = Theme::tertiaryLabel();
        }
        QPen pen(ink, 1.3);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        // Without a brush the icons' rectangles, circles and open paths stay outlines; a brush
        // would fill them.
        painter.setBrush(Qt::NoBrush);
        const qreal side = MainToolbar::iconSize;
        // The 16-unit box is centred: 9 from the left and 6 from the top in a button of 34 by 28.
        m_icon(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
    }

private:
    Icon m_icon;
};

// The pillars: each a stop of its own, on a plate the height of the toolbar's buttons.
SegmentedPicker::Style pillarStyle() {
    // The radius repeats the 7 used in ToolbarButton::paintEvent; change both together to keep the
    // corners alike.
    return {.height = MainToolbar::buttonHeight,
            .segmentPadding = MainToolbar::segmentPadding,
            .minimumSegment = 0,
            .radius = 7,
            .chosenInk = Theme::studio(),
            .segmentStops = true};
}

} // namespace

MainToolbar::MainToolbar(QWidget* parent)
    : QWidget(parent)
    , m_home(new ToolbarButton(QStringLiteral("Home"), QStringLiteral("Home"), &houseIcon, this))
    , m_library(
          new ToolbarButton(QStringLiteral("Library"), QStringLiteral("Library"), &booksIcon, this))
    , m_reset(new ToolbarButton(QStringLiteral("Reset View"), QStringLiteral("Reset View"),
                                &rotateIcon, this))
    , m_settings(new ToolbarButton(QStringLiteral("Settings"), QStringLiteral("Settings (Ctrl+,)"),
                                   &gearIcon, this))
    , m_pillars(new SegmentedPicker(
          QStringLiteral("Place"),
          {QStringLiteral("Learn"), QStringLiteral("Write"), QStringLiteral("Transcribe")},
          pillarStyle(), this))
    , m_title(new QLabel(Identity::text(Identity::name), this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    // Tab goes through the controls as they stand, leading to trailing.
    const std::vector<QWidget*> order{m_home,
                                      segment(Pillar::learn),
                                      segment(Pillar::write),
                                      segment(Pillar::transcribe),
                                      m_library,
                                      m_reset,
                                      m_settings};
    // Each call puts one control directly after the one before it, so the pairs are linked from
    // first to last.
    for (std::size_t k = 1; k < order.size(); ++k) {
        setTabOrder(order[k - 1], order[k]);
    }

    m_title->setFont(TypeScale::title());
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, Theme::ink());
    m_title->setPalette(titlePalette);
    // Must follow setFont: arrange centres the title by the size fixed here.
    m_title->adjustSize();
    m_title->hide();

    m_pillars->onChoose = [this](int index) {
        if (onPillarClicked) {
            onPillarClicked(index);
        }
    };
    // Takes a pointer to the member rather than the function itself, so a callback assigned after
    // construction is found when the click comes. An empty one is skipped, as calling an empty
    // std::function would throw.
    const auto relay = [this](QAbstractButton* button, std::function<void()> MainToolbar::*action) {
        connect(button, &QAbstractButton::clicked, this, [this, action] {
            if (this->*action) {
                (this->*action)();
            }
        });
    };
    relay(m_home, &MainToolbar::onHome);
    relay(m_library, &MainToolbar::onLibrary);
    relay(m_reset, &MainToolbar::onResetView);
    relay(m_settings, &MainToolbar::onSettings);
    // Qt holds back the resize event of a widget that is not yet shown, so arrange is called
    // directly afterwards. Without a parent the width is 0, and the controls stand at provisional
    // places until the bar is resized.
    resize(parent ? parent->width() : 0, barHeight);
    arrange();
}

MainToolbar::~MainToolbar() = default;

QStringList MainToolbar::identifiers(bool navigation) {
    if (navigation) {
        return {homeItem,    flexibleSpace, pillarsItem, flexibleSpace,
                libraryItem, resetItem,     settingsItem};
    }
    return {flexibleSpace, resetItem, settingsItem};
}

void MainToolbar::setNavigation(bool shown) {
    if (shown == m_navigation) {
        return;
    }
    m_navigation = shown;
    arrange();
}

void MainToolbar::select(std::optional<Pillar> pillar) {
    if (pillar) {
        // The enum value serves as the segment index, so Pillar must keep the order of the titles
        // given to the picker in the constructor: Learn, Write, Transcribe.
        m_pillars->setSelected(static_cast<int>(*pillar));
    } else {
        m_pillars->clearSelection();
    }
}

std::optional<Pillar> MainToolbar::selected() const {
    const int index = m_pillars->selected();
    // An index outside 0 to 2 is no pillar. The bound has to grow with any new segment, or that
    // segment would read as no selection.
    if (index < 0 || index > 2) {
        return std::nullopt;
    }
    return static_cast<Pillar>(index);
}

QAbstractButton* MainToolbar::button(Button which) const {
    switch (which) {
    case Button::home:
        return m_home;
    case Button::library:
        return m_library;
    case Button::resetView:
        return m_reset;
    case Button::settings:
        return m_settings;
    }
    // Reached only by a value outside the enum.
    return nullptr;
}

QAbstractButton* MainToolbar::segment(Pillar pillar) const {
    return m_pillars->segment(static_cast<int>(pillar));
}

void MainToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Lays out everything afresh from the current width and navigation flag, so it can be called after
// any change to them. The mask comes last because it is built from the final geometries.
void MainToolbar::arrange() {
    const int top = (barHeight - buttonHeight) / 2;
    // This edge moves leftwards from the right margin, so the placeTrailing calls run from the
    // rightmost control inwards. In a bar 600 wide Settings lands at 554, Reset View at 512 and
    // Library at 470, which leaves 462 as the limit for the pillars.
    int trailing = width() - margin;
    const auto placeTrailing = [&](QWidget* widget) {
        trailing -= widget->width();
        widget->move(trailing, top);
        trailing -= gap;
    };
    placeTrailing(m_settings);
    placeTrailing(m_reset);
    m_home->setVisible(m_navigation);
    m_library->setVisible(m_navigation);
    m_pillars->setVisible(m_navigation);
    m_title->setVisible(!m_navigation);
    // Each control shown has to be added to this region; one left out would be neither drawn nor
    // clickable.
    QRegion controls = QRegion(m_settings->geometry()) + m_reset->geometry();
    if (m_navigation) {
        placeTrailing(m_library);
        m_home->move(margin, top);
        // Centred in the bar, unless that would run into a neighbour.
        const int leading = margin + m_home->width() + gap;
        const int centred = (width() - m_pillars->width()) / 2;
        // In a bar 560 wide with pillars of 300, the centred place is 130 but the limit is 422 -
        // 300 = 122, so they move to 122. The outer max lets the leading limit win when there is
        // no room for both.
        const int x = std::max(leading, std::min(centred, trailing - m_pillars->width()));
        m_pillars->move(x, top);
        controls += m_home->geometry();
        controls += m_library->geometry();
        controls += m_pillars->geometry();
    } else {
        m_title->move((width() - m_title->width()) / 2, (barHeight - m_title->height()) / 2);
        controls += m_title->geometry();
    }
    // The bar itself is see-through: clicks between its controls reach the stage.
    setMask(controls);
}

} // namespace kestrune
