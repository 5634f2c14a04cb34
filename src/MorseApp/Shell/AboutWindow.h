#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace kestrune {

// The About window: the program's name, and the version and build number this build was
// configured with (the project's version and KESTRUNE_BUILD_NUMBER).
namespace AboutWindow {

// "Version 0.1.0 (12)".
QString versionLine();

// The window, deleted when it closes; not shown yet.
QMessageBox* make(QWidget* parent);

// Makes the window and opens it over `parent` without waiting for it.
void show(QWidget* parent);

} // namespace AboutWindow

} // namespace kestrune
