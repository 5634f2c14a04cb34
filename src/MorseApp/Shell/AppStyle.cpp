/*
 * Fusion with two changes: the menu bar's Alt navigation hint is answered with 0, and push buttons
 * and sliders show focus as a ring. The ring takes two steps that share ringed(): drawPrimitive
 * drops the style's own outline, then drawControl or drawComplexControl paints the ring once the
 * base style has drawn the control. Everything else passes through to Fusion.
 */
#include "MorseApp/Shell/AppStyle.h"

#include "MorseWidgets/FocusRing.h"

#include <QAbstractSlider>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

namespace kestrune {

AppStyle::AppStyle()
    : QProxyStyle(QStringLiteral("Fusion")) {}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
    if (hint == SH_MenuBar_AltKeyNavigation) {
        return 0;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

namespace {

// Kit's ring round the whole control, where the style would draw its faint focus outline.
void paintRing(const QStyleOption* option, QPainter* painter, const QWidget* widget) {
    if (!option || !painter || !(option->state & QStyle::State_HasFocus)) {
        return;
    }
    constexpr qreal radius = 4;
    FocusRing::paint(*painter, QRectF(widget ? widget->rect() : option->rect), radius);
}

// False for a null widget too, since qobject_cast gives null for null, so drawing without a widget
// keeps Fusion's outline.
bool ringed(const QWidget* widget) {
    return qobject_cast<const QPushButton*>(widget) || qobject_cast<const QAbstractSlider*>(widget);
}

} // namespace

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                             QPainter* painter, const QWidget* widget) const {
    if (element == PE_FrameFocusRect && ringed(widget)) {
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    // The base style draws first: a ring painted before it would be covered by the button's own
    // background.
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton && ringed(widget)) {
        paintRing(option, painter, widget);
    }
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                  QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_Slider && ringed(widget)) {
        paintRing(option, painter, widget);
    }
}

} // namespace kestrune
