#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <thread>
#include <utility>

namespace kestrune {

// Runs `work` on a thread of its own and hands its result to `then` on the main thread, unless
// `owner` is gone by then. The answer goes through the application's event queue as a
// std::function, as MainQueue's do. Main thread.
template <typename Result>
void offMainThread(QObject* owner, std::function<Result()> work, std::function<void(Result)> then) {
    std::thread([owner = QPointer<QObject>(owner), work = std::move(work),
                 then = std::move(then)]() mutable {
        std::function<void()> deliver = [owner, then = std::move(then), result = work()]() mutable {
            if (owner) {
                then(std::move(result));
            }
        };
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(deliver),
                                  Qt::QueuedConnection);
    }).detach();
}

} // namespace kestrune
