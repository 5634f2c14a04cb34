#pragma once

#include <QVariant>
#include <QWidget>

namespace kestrune {

// The mark by which key input tells the widgets that take keys of their own beyond what their Qt
// class says: a control the kit draws itself (a swatch, a card) that Space and Return activate
// while it has the focus, whose keys go to it as a button's do; and a text field that keyed
// letters are written into (Write's compose field), where the bound keys still key the
// instrument in the compose context. Key input knows only the mark, not the views that carry
// it. Main thread only.
namespace KeyedControl {

enum class Kind { none, control, keyedText };

inline constexpr char property[] = "kestrune.keyedControl";

inline void mark(QWidget& widget, Kind kind) {
    widget.setProperty(property, static_cast<int>(kind));
}

inline Kind kind(const QWidget* widget) {
    return widget ? static_cast<Kind>(widget->property(property).toInt()) : Kind::none;
}

} // namespace KeyedControl

} // namespace kestrune
