#include "MorseCore/Clock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <limits>
#include <time.h>

namespace kestrune {

long long monotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Clock monotonicClock() {
    return [] { return monotonicSeconds(); };
}

namespace {

// Qt timers count whole milliseconds; rounding up keeps a timer from firing before its delay.
int wholeMilliseconds(double seconds) {
    if (!(seconds > 0)) {
        return 0;
    }
    const double ms = std::ceil(seconds * 1000.0);
    return ms >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                 : static_cast<int>(ms);
}

void arm(QTimer* timer, double deadline) {
    timer->start(wholeMilliseconds(deadline - monotonicSeconds()));
}

} // namespace

Scheduler liveScheduler(QObject* context) {
    QPointer<QObject> owner(context);
    return [owner](double delay, std::function<void()> action) -> Cancel {
        if (!owner) {
            return [] {};
        }
        auto* timer = new QTimer(owner.data());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        const double deadline = monotonicSeconds() + (delay > 0 ? delay : 0.0);
        QObject::connect(timer, &QTimer::timeout, timer,
                         [timer, deadline, action = std::move(action)]() mutable {
                             // A timer may wake a fraction of a millisecond early; wait out the
                             // remainder.
                             if (monotonicSeconds() < deadline) {
                                 arm(timer, deadline);
                                 return;
                             }
                             timer->deleteLater();
                             // The action may delete the context and with it this timer: run a
                             // local copy.
                             auto run = std::move(action);
                             if (run) {
                                 run();
                             }
                         });
        arm(timer, deadline);
        QPointer<QTimer> handle(timer);
        return [handle] {
            if (handle) {
                handle->stop();
                handle->deleteLater();
            }
        };
    };
}

} // namespace kestrune
