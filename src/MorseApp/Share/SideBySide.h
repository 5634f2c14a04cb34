#pragma once

#include <functional>

namespace kestrune {

// Work shared out among the calling thread and a few threads of its own, at most one per
// processor: `work` is run by each of them and must take its pieces from a shared counter until
// none is left. Returns when every runner has returned. Any thread.
namespace SideBySide {

void run(const std::function<void()>& work, int pieces);

} // namespace SideBySide

} // namespace kestrune
