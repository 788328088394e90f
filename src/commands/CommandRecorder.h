// A command recorder names the command allocator (command pool) that lists reset through it attach to.
// Older interface versions create one combined object: an allocator followed by a recorder whose
// target is that allocator.
#pragma once

#include "commands/CommandAllocator.h"

#include <cstdint>

namespace VANTO {

class CommandRecorder {
public:
    CommandRecorder(DeviceMemoryContext* device, std::uint32_t queueFlags, std::uint32_t nodeMask,
                    CommandAllocator* target = nullptr)
        : device_(device), target_(target), queueFlags_(queueFlags), nodeMask_(nodeMask)
    {
    }

    DeviceMemoryContext* Device() const { return device_; }
    CommandAllocator* Target() const { return target_; }
    void SetTarget(CommandAllocator* allocator) { target_ = allocator; }
    std::uint32_t QueueFlags() const { return queueFlags_; }
    std::uint32_t NodeMask() const { return nodeMask_; }
    void* HandleMemory() const { return handleMemory_; }
    void SetHandleMemory(void* handleMemory) { handleMemory_ = handleMemory; }

private:
    DeviceMemoryContext* device_;
    CommandAllocator* target_;
    std::uint32_t queueFlags_;
    std::uint32_t nodeMask_;
    void* handleMemory_ = nullptr;   // back pointer to the runtime's handle memory
};

// The combined allocator of the older interface versions.
struct CombinedCommandAllocator {
    CommandAllocator allocator;
    CommandRecorder recorder;

    CombinedCommandAllocator(DeviceMemoryContext* device, std::uint32_t queueFlags, std::uint32_t nodeMask)
        : allocator(device, queueFlags), recorder(device, queueFlags, nodeMask, &allocator)
    {
    }
};

}  // namespace VANTO
