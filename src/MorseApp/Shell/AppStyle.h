#pragma once

#include <QProxyStyle>

namespace kestrune {

// The one style of every window: Fusion, the same on every desktop, with the keyboard kept off
// the menu bar on a lone Alt press. Left and Right Alt are the default paddles and Type
// Anywhere keys, so a bare Alt keys the instrument and must never highlight the bar or leave
// the next key to it. Alt with a mnemonic letter and F10 still open the menus. A focused push
// button or slider shows Kit's focus ring around the whole control, in place of Fusion's faint
// outline. Main thread only.
class AppStyle final : public QProxyStyle {
    Q_OBJECT

public:
    AppStyle();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

} // namespace kestrune
