#pragma once

#include <functional>

namespace kestrune {

// Work shared out among the calling thread and free threads of the global pool: `work` is run
// by each of them and must take its pieces from a shared counter until none is left. Returns
// when every runner has returned. Never waits for a pool thread to become free, so it may be
// called from a pool thread. Any thread.
namespace SideBySide {

void run(const std::function<void()>& work, int pieces);

} // namespace SideBySide

} // namespace kestrune
