/*
 * Hands actions to the application object's thread through Qt's queued calls, and calls them in
 * place on the posting thread when no application object exists.
 */
#include "MorseCore/MainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <utility>

namespace kestrune {

bool MainQueue::isCurrent() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void MainQueue::post(std::function<void()> action) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        action();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(action), Qt::QueuedConnection);
}

} // namespace kestrune
