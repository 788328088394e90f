#include "FailingAllocation.h"

#include "platform/runtime/CallbackTable.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <dlfcn.h>
#include <execinfo.h>

namespace {

thread_local std::size_t failingSize = 0;
thread_local std::size_t allocations = 0;
thread_local bool failingAll = false;
thread_local long failCountdown = -1;   // -1: none waiting
thread_local bool failureTaken = false;
thread_local bool lookingAtFrames = false;

// Whether the allocation comes from inside one of the libraries the build made beside the driver (the
// sibling stand-ins, the platform): their memory is theirs, not the driver's.
bool FromLibraries()
{
    if (lookingAtFrames) {
        return true;
    }
    lookingAtFrames = true;
    void* frames[64];
    const int count = backtrace(frames, 64);
    bool found = false;
    for (int i = 1; i < count && !found; ++i) {
        Dl_info info{};
        found = dladdr(frames[i], &info) != 0 && info.dli_fname != nullptr &&
                std::strncmp(info.dli_fname, VANTO_LIB_DIR "/", sizeof(VANTO_LIB_DIR)) == 0;
    }
    lookingAtFrames = false;
    return found;
}

// The n-th of the driver's own allocations: the runtime's side of a callback allocates from its own
// memory, and so do the libraries beside the driver.
bool FailsNow()
{
    if (failCountdown < 0 || platform::runtime::ServingCallback() || FromLibraries()) {
        return false;
    }
    return failCountdown-- == 0;
}

void* Allocate(std::size_t size)
{
    ++allocations;
    if (failingAll) {
        throw std::bad_alloc();
    }
    if (FailsNow()) {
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
