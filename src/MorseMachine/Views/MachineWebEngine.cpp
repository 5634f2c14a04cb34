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
}

void followEngine() {
    // The engine reads its flags once, when its first profile is made; the Qt Quick side is
    // chosen after that, as the engine keeps OpenGL for WebGL only while Qt Quick uses it at its
    // start. Frames composited on the GPU could not be painted, so the flag decides. Once, before
    // the first web view: Qt Quick takes its backend with its first scene.
    static const bool chosen = [] {
        if (qgetenv(flagsVariable).split(' ').contains(compositeInMemory)) {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        }
        return true;
    }();
    (void)chosen;
}

} // namespace kestrune::MachineWebEngine
