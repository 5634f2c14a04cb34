#include "MorseMachine/Views/MachineWebEngine.h"

#include "MorseMachine/Views/MachineSchemeHandler.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace kestrune::MachineWebEngine {

namespace {

constexpr const char* flagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";
// The engine refuses WebGL on software GL (no GPU, a virtual X server) unless told otherwise; the
// machine draws well enough there.
constexpr const char* allowSoftwareGl = "--ignore-gpu-blocklist";
constexpr const char* compositeInMemory = "--disable-gpu-compositing";

// What prepare() told the engine, and whether followEngine() has acted on it.
bool compositesInMemory = false;
bool followed = false;

void addFlag(QByteArray& flags, const char* flag) {
    if (!flags.split(' ').contains(QByteArray(flag))) {
        flags = (flags + ' ' + flag).trimmed();
    }
}

} // namespace

void prepare() {
    MachineSchemeHandler::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QByteArray flags = qgetenv(flagsVariable);
    addFlag(flags, allowSoftwareGl);
    addFlag(flags, compositeInMemory);
    qputenv(flagsVariable, flags);
    compositesInMemory = true;
}

void followEngine() {
    if (followed) {
        return;
    }
    followed = true;
    if (compositesInMemory) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
}

} // namespace kestrune::MachineWebEngine
