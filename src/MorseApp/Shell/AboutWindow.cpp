#include "MorseApp/Shell/AboutWindow.h"

#include "MorseCore/AppIdentity.h"
#include "MorseApp/Updates/LiveUpdates.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

namespace kestrune::AboutWindow {

QString versionLine() {
    return QStringLiteral("Version %1 (%2)")
        .arg(QStringLiteral(KESTRUNE_VERSION), UpdateBuild::buildNumber());
}

QMessageBox* make(QWidget* parent) {
    const QString name = Identity::text(Identity::name);
    auto* box = new QMessageBox(parent);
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
    return box;
}

void show(QWidget* parent) {
    make(parent)->open();
}

} // namespace kestrune::AboutWindow
