#include "MorseApp/Share/SideBySide.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>

namespace kestrune::SideBySide {

void run(const std::function<void()>& work, int pieces) {
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int helpers = std::min(pool.maxThreadCount(), pieces) - 1;
    QSemaphore finished;
    int started = 0;
    for (int i = 0; i < helpers; ++i) {
        if (pool.tryStart([&work, &finished] {
                work();
                finished.release();
            })) {
            ++started;
        }
    }
    work();
    finished.acquire(started);
}

} // namespace kestrune::SideBySide
