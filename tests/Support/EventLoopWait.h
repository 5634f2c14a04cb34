#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace kestrune::test {

// Runs the event loop until `done` holds or `seconds` pass; true when it held. Sleeps between
// events, as the application's own loop does, rather than spinning: a timer wakes it to look
// again.
inline bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    QTimer wake;
    wake.start(5);
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > seconds * 1000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop for `seconds`.
inline void settle(double seconds) {
    waitFor([] { return false; }, seconds);
}

} // namespace kestrune::test
