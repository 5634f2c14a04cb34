#pragma once

#include <QAccessible>

#include <QString>

#include <optional>

class QTextEdit;
class QWidget;
struct QMetaObject;

namespace kestrune {

// What assistive technologies make of a widget beyond its name, set once as it is built and
// read each time they ask. Every interface of our own is made here, by the one factory this
// module installs. Main thread only.
namespace Accessibility {

// Makes the interface of a widget of one class.
using Maker = QAccessibleInterface* (*)(QWidget* widget);

// Widgets of `type`, and of the classes derived from it, get the interface `make` makes
// (unless they are marked by a function below, which takes precedence). Asked again for a type,
// the first maker stays.
void provide(const QMetaObject& type, Maker make);

// Leaves the widget and everything in it out: it reports itself invisible, with no text and no
// children (a widget with an empty name would still be read).
void hide(QWidget* widget);

// Hides the widget as `hide` does while `hidden`, and gives it back to them otherwise, keeping
// its name (a caption read only while it carries news). May change at any time.
void setHidden(QWidget* widget, bool hidden);

// Reports the widget with `role` (QAccessible::Graphic for a picture) while it has one; none
// gives it back the role Qt gives it.
void setRole(QWidget* widget, std::optional<QAccessible::Role> role);

// Reports `value` as the text field's value (what it is doing, read in place of its text) while
// there is one, and its text otherwise; the field keeps its text and editing interfaces.
void setValue(QTextEdit* field, const std::optional<QString>& value);

} // namespace Accessibility

} // namespace kestrune
