// Counts every allocation of the benchmark program that includes it (once: it replaces the global
// operator new), so a hot path can show that it allocates nothing.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace benchalloc {
inline std::atomic<std::size_t> g_allocations{0};
}

// The pairing with free() is deliberate.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    benchalloc::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace benchalloc {
inline std::size_t Allocations() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace benchalloc
