/*
 * Replaces the global over-aligned new and delete with aligned_alloc and free, and lets a test arm
 * one failure by size on its own thread, which the next matching allocation uses up.
 */
#include "FailingAlignedAllocation.h"

#include <cstdlib>
#include <new>

namespace {

// Zero means that no failure is armed.
thread_local std::size_t failingSize = 0;

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (size != 0 && size == failingSize) {
        // Disarmed before the throw, so a later allocation of the same size succeeds.
        failingSize = 0;
        throw std::bad_alloc();
    }
    const std::size_t a = static_cast<std::size_t>(alignment);
    // The size is rounded up to a multiple of the alignment: 20 bytes at 16 become 32. A zero size
    // takes one alignment unit.
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded == 0 ? a : rounded)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

namespace test {

void FailNextAlignedAllocationOf(std::size_t size) { failingSize = size; }

}  // namespace test

void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    // The non-throwing forms share the armed failure and turn it into null.
    try {
        return AllocateAligned(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return operator new(size, alignment, tag);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
