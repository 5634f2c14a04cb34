#pragma once

#include <QIcon>

namespace kestrune::AppIcon {

// The sizes drawn for the window icon: what task bars, Alt+Tab and window menus ask for.
inline constexpr int sizes[] = {16, 24, 32, 48, 64, 128, 256};

// The application's icon, drawn from the bundled SVG at each of `sizes`, so that no image or
// icon-engine plugin is needed at run time. Null if the SVG cannot be read.
QIcon make();

// Makes it the icon of every window, dialogs included: on X11 each window then carries it as
// _NET_WM_ICON. Call before the first window is made.
void install();

} // namespace kestrune::AppIcon
