#include "resources/ExtensionHeap.h"

#include "core/Exception.h"
#include "entry/device/ThreadRequests.h"
#include "platform/kernel/VirtualMemory.h"

#include <cstring>
#include <new>

namespace VANTO {

std::shared_ptr<ExtensionHeap> ExtensionHeap::Make(Device* device)
{
    try {
        return std::make_shared<ExtensionHeap>(device);
    } catch (const std::bad_alloc&) {
        Throw(E_OUTOFMEMORY);
    }
}

void ExtensionHeap::Allocate(std::uint32_t size)
{
    void* base = nullptr;
    if (platform::AllocateMemory(size, base) != platform::ERROR_SUCCESS) {
        Throw(E_OUTOFMEMORY);
    }
    memory_ = static_cast<std::uint8_t*>(base);
    size_ = size;
    std::memset(memory_, 0, size_);
}

void ExtensionHeap::Release() noexcept
{
    // No thread keeps a record parked in the memory that goes, whichever thread parked it; the calling
    // thread's own slot is cleared as well.
    if (device_ != nullptr) {
        ClearThreadRequestsIn(memory_, size_);
        ClearThreadRequest();
    }
    if (memory_ != nullptr) {
        platform::ReleaseMemory(memory_);
    }
    memory_ = nullptr;
    size_ = 0;
}

}  // namespace VANTO
