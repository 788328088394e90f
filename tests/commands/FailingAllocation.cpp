#include "FailingAllocation.h"

#include "platform/runtime/CallbackTable.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <malloc.h>

#include <dlfcn.h>
#include <execinfo.h>

namespace {

thread_local std::size_t failingSize = 0;
thread_local std::size_t allocations = 0;
thread_local bool failingAll = false;
thread_local long failCountdown = -1;   // -1: none waiting
thread_local bool failureTaken = false;
thread_local bool lookingAtFrames = false;
std::atomic<std::size_t> heldBytes{0};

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

// Whether this allocation is to fail; counted first.
bool Refused(std::size_t size)
{
    ++allocations;
    if (failingAll) {
        return true;
    }
    if (FailsNow()) {
        failureTaken = true;
        return true;
    }
    if (size != 0 && size == failingSize) {
        failingSize = 0;
        return true;
    }
    return false;
}

void* Held(void* p)
{
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    heldBytes += malloc_usable_size(p);
    return p;
}

void* Allocate(std::size_t size)
{
    if (Refused(size)) {
        throw std::bad_alloc();
    }
    return Held(std::malloc(size == 0 ? 1 : size));
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (Refused(size)) {
        throw std::bad_alloc();
    }
    const auto align = static_cast<std::size_t>(alignment);
    return Held(std::aligned_alloc(align, size == 0 ? align : (size + align - 1) & ~(align - 1)));
}

void Free(void* p) noexcept
{
    if (p != nullptr) {
        heldBytes -= malloc_usable_size(p);
        std::free(p);
    }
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

std::size_t HeldBytes() { return heldBytes.load(); }

}  // namespace test

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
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
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
// And the aligned forms the driver makes its objects with.
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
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
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
