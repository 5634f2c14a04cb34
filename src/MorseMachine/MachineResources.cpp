/*
 * Derives the page folder by text alone, without checking that it exists: /opt/k/bin gives
 * /opt/k/share/kestrune/web.
 */
#include "MorseMachine/MachineResources.h"

#include <QCoreApplication>
#include <QDir>

namespace kestrune {

QString MachineResources::webDirectory() {
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/kestrune/web"));
}

} // namespace kestrune
