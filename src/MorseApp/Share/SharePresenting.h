#pragma once

#include <QString>

class QWidget;

namespace kestrune {

// Hands a finished share's file to the user. Main thread.
class SharePresenting {
public:
    virtual ~SharePresenting() = default;
    // Offers the file from `anchor` (none: the key or main window's content).
    virtual void present(const QString& file, QWidget* anchor) = 0;
    // Shows the file selected in the file manager.
    virtual void reveal(const QString& file) = 0;
};

} // namespace kestrune
