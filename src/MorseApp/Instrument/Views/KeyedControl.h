#pragma once

#include <QVariant>
#include <QWidget>

namespace kestrune {

// A control the kit draws itself (a swatch, a card) that Space and Return activate while it has
// the focus. Key input tells it apart as it does a button: its keys go to it, not to the
// instrument. Key input knows only the mark, not the views that carry it. Main thread only.
namespace KeyedControl {

inline constexpr char property[] = "kestrune.keyedControl";

inline void mark(QWidget& widget, bool control) {
    widget.setProperty(property, control);
}

inline bool isMarked(const QWidget& widget) {
    return widget.property(property).toBool();
}

} // namespace KeyedControl

} // namespace kestrune
