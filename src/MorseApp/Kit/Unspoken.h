#pragma once

class QWidget;

namespace kestrune {

// Keeps a widget out of what assistive technologies read while `spoken` is false: its element
// is marked invisible, has no name and no children, which screen readers pass over. An empty
// accessible name is not enough: a label's own interface then reads its text. Set it before
// anything asks for the widget's accessibility (at construction); it may change after. Main
// thread only.
void setSpoken(QWidget& widget, bool spoken);

} // namespace kestrune
