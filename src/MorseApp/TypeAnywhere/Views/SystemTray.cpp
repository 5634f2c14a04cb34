/*
 * Keeps one QSystemTrayIcon, made at the first addItem() and owned here until destruction. Hiding
 * keeps the object, so a later addItem() shows the same one with the menu it is given.
 */
#include "MorseApp/TypeAnywhere/Views/SystemTray.h"

#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

namespace kestrune {

SystemTray::SystemTray() = default;

SystemTray::~SystemTray() {
    delete m_item;
}

QObject* SystemTray::addItem(QMenu* menu, const QIcon& image) {
    if (!m_item) {
        m_item = new QSystemTrayIcon(image);
        m_item->setToolTip(QStringLiteral("Type Anywhere"));
        QObject::connect(
            m_item, &QSystemTrayIcon::activated, m_item,
            [item = QPointer<QSystemTrayIcon>(m_item)](QSystemTrayIcon::ActivationReason reason) {
                // The menu is looked up at each click, so a menu set by a later addItem() is the
                // one that opens.
                QMenu* shown = item ? item->contextMenu() : nullptr;
                if (shown && reason == QSystemTrayIcon::Trigger) {
                    shown->popup(QCursor::pos());
                }
            });
    }
    m_item->setContextMenu(menu);
    m_item->show();
    return m_item;
}

void SystemTray::hide(QObject* item) {
    // A null or foreign object fails the cast and is ignored.
    if (auto* tray = qobject_cast<QSystemTrayIcon*>(item)) {
        tray->hide();
    }
}

bool SystemTray::available() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace kestrune
