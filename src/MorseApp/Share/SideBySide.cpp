/*
 * Starts one helper fewer than the smaller of `pieces` and the processor count; leaving `run`
 * destroys the jthreads, which joins the helpers before it returns.
 */
#include "MorseApp/Share/SideBySide.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace kestrune::SideBySide {

void run(const std::function<void()>& work, int pieces) {
    const int processors = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const int helpers = std::min(processors, pieces) - 1;
    std::vector<std::jthread> threads;
    for (int i = 0; i < helpers; ++i) {
        threads.emplace_back(work);
    }
    work();
}

} // namespace kestrune::SideBySide
