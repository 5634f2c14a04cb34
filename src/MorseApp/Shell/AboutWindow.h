#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace kestrune {

// The About window: the program's name, and the version and build number this build was
// configured with (the project's version and KESTRUNE_BUILD_NUMBER). A window of its own, as a
// desktop's about panel is: it blocks no other window, and the main window may go over it.
namespace AboutWindow {

// The least width of the window: its title, "About Kestrune", whole beside the icon and the
// buttons a window manager draws in the title bar (openbox's take about 130 px of a 205 px one).
inline constexpr int leastWidth = 300;

// "Version 0.1.0 (12)".
QString versionLine();

// The window, with no parent and deleted when it closes; not shown yet. It does not keep the
// application running once the other windows are closed.
QMessageBox* make();

// Shows the window, minimised or not, raised over the others and with the keyboard.
void bringToFront(QWidget& window);

} // namespace AboutWindow

} // namespace kestrune
