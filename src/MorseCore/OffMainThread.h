#pragma once

#include "MorseCore/MainQueue.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace kestrune {

// The one way work leaves the main thread: `work` runs on a thread of its own, and its result
// (nothing, for work that returns void) goes to `then` on the main thread, behind every action
// posted there before it (MainQueue). With an owner, `then` is skipped once the owner is gone.
// The work touches only what it was given. Any thread.
template <class Work, class Then>
void offMainThread(QObject* owner, Work work, Then then) {
    using Result = std::invoke_result_t<Work&>;
    std::thread([owner = QPointer<QObject>(owner), hasOwner = owner != nullptr,
                 work = std::move(work), then = std::move(then)]() mutable {
        auto alive = [owner, hasOwner] { return !hasOwner || !owner.isNull(); };
        if constexpr (std::is_void_v<Result>) {
            work();
            MainQueue::post([alive, then = std::move(then)]() mutable {
                if (alive()) {
                    then();
                }
            });
        } else {
            // Shared, so that the posted action stays copyable whatever the result is.
            auto result = std::make_shared<Result>(work());
            MainQueue::post([alive, then = std::move(then), result]() mutable {
                if (alive()) {
                    then(std::move(*result));
                }
            });
        }
    }).detach();
}

template <class Work, class Then>
void offMainThread(Work work, Then then) {
    offMainThread(nullptr, std::move(work), std::move(then));
}

// Work whose end nobody waits for (clearing old files, say).
template <class Work>
void offMainThread(Work work) {
    offMainThread(nullptr, std::move(work), [] {});
}

} // namespace kestrune
