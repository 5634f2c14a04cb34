#include "MorseApp/Shell/AboutWindow.h"

#include "MorseCore/AppIdentity.h"
#include "MorseApp/Updates/LiveUpdates.h"

#include <QApplication>
#include <QGridLayout>
#include <QIcon>
#include <QMessageBox>
#include <QSpacerItem>

namespace kestrune::AboutWindow {

QString versionLine() {
    return QStringLiteral("Version %1 (%2)")
        .arg(QStringLiteral(KESTRUNE_VERSION), UpdateBuild::buildNumber());
}

QMessageBox* make() {
    const QString name = Identity::text(Identity::name);
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("About %1").arg(name));
    box->setText(name);
    box->setInformativeText(versionLine());
    // The version can be copied into a report.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        box->setIconPixmap(icon.pixmap(64, 64));
    }
    box->setStandardButtons(QMessageBox::Ok);
    // The box sizes itself to its layout as it shows: a row as wide as the window should be
    // widens it (the text setters above lay the box out anew, so this comes last).
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        const QMargins margins = grid->contentsMargins();
        grid->addItem(new QSpacerItem(leastWidth - margins.left() - margins.right(), 0,
                                      QSizePolicy::Fixed, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    // A plain window, not a dialog: a dialog with no parent is kept over the whole application.
    // Nor modal, which a box is from the start (its own setWindowModality() would make it a
    // dialog again).
    box->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    box->setModal(false);
    // The main window's closing alone ends the application: a window about it keeps nothing
    // running, least of all minimised where nobody sees it.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    return box;
}

void bringToFront(QWidget& window) {
    // A minimised window is still shown to Qt: it comes back only once its state lets it.
    if (window.isMinimized()) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace kestrune::AboutWindow
