#pragma once

#include <cstddef>

namespace kestrune::bench {

// Every allocation of the benchmark program is counted (AllocationCount.cpp replaces the global
// operator new), so that a benchmark can show that a path allocates nothing. Any thread.
std::size_t allocations();

} // namespace kestrune::bench
