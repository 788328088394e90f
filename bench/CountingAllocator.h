// Counts every heap allocation of the benchmark program that includes it (once, in its one source
// file), so a benchmark can show that its loop allocates nothing.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace benchcount {
inline std::atomic<std::size_t> allocations{0};
}  // namespace benchcount

// The pairing with free() is deliberate.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    benchcount::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
