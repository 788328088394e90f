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
    if (memory_ != nullptr) {
        platform::ReleaseMemory(memory_);
    }
    memory_ = nullptr;
    size_ = 0;
    if (device_ != nullptr) {
        ThreadRequestSlot() = nullptr;
    }
}

}  // namespace VANTO
