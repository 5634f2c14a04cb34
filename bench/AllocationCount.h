#pragma once

#include <cstddef>

namespace kestrune::bench {

// Every allocation of the benchmark program is counted (AllocationCount.cpp replaces the global
// operator new), so that a benchmark can show that a path allocates nothing. Each thread counts
// its own: a count shared by threads would be one contended cache line that slows every
// allocation of a parallel benchmark down and distorts its figures.
//
// The allocations the calling thread has made.
std::size_t allocations();

} // namespace kestrune::bench
