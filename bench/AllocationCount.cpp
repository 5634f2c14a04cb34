#include "AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {
// Constant-initialised, so reading it never allocates or runs a guard.
thread_local std::size_t allocationCount = 0;
} // namespace

void* operator new(std::size_t size) {
    ++allocationCount;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace kestrune::bench {

std::size_t allocations() {
    return allocationCount;
}

} // namespace kestrune::bench
