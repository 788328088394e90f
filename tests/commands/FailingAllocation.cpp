#include "FailingAllocation.h"

#include "platform/runtime/CallbackTable.h"

#include <cstdlib>
#include <new>

namespace {

thread_local std::size_t failingSize = 0;
thread_local std::size_t allocations = 0;
thread_local bool failingAll = false;
thread_local long failCountdown = -1;   // -1: none waiting
thread_local bool failureTaken = false;

void* Allocate(std::size_t size)
{
    ++allocations;
    if (failingAll) {
        throw std::bad_alloc();
    }
    // The runtime's side of a callback allocates from its own memory, not the driver's.
    if (failCountdown >= 0 && !platform::runtime::ServingCallback() && failCountdown-- == 0) {
        failureTaken = true;
        throw std::bad_alloc();
    }
    if (size != 0 && size == failingSize) {
        failingSize = 0;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

namespace test {

void FailNextAllocationOf(std::size_t size) { failingSize = size; }

void FailAllocationAfter(std::size_t after)
{
    failureTaken = false;
    failCountdown = static_cast<long>(after);
}

bool AllocationFailureTaken() { return failureTaken; }

void ClearAllocationFailure()
{
    failCountdown = -1;
    failureTaken = false;
}

void FailAllocationsOnThisThread(bool fail) { failingAll = fail; }

std::size_t AllocationsOnThisThread() { return allocations; }

}  // namespace test

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too, so that what they allocate is freed by the deletes above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
