#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace kestrune::test {

// Runs the event loop until `done` holds or `seconds` pass; true when it held.
inline bool waitFor(const std::function<bool()>& done, double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs the event loop for `seconds`.
inline void settle(double seconds) {
    waitFor([] { return false; }, seconds);
}

} // namespace kestrune::test
