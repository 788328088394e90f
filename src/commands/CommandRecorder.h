// A command recorder names the command allocator (command pool) that lists reset through it attach to.
// It holds the allocator's bindings record rather than the allocator, so a recorder whose allocator was
// destroyed names none: the application must set a new target before a list is reset through it.
// Older interface versions create one combined object: an allocator followed by a recorder whose
// target is that allocator.
#pragma once

#include "commands/CommandAllocator.h"

#include <cstdint>
#include <memory>

namespace VANTO {

class CommandRecorder {
public:
    CommandRecorder(DeviceMemoryContext* device, std::uint32_t queueFlags, std::uint32_t nodeMask,
                    CommandAllocator* target = nullptr)
        : device_(device), queueFlags_(queueFlags), nodeMask_(nodeMask)
    {
        SetTarget(target);
    }

    DeviceMemoryContext* Device() const { return device_; }
    // The target allocator, or null when none was set or it was destroyed.
    CommandAllocator* Target() const { return target_ != nullptr ? target_->Allocator() : nullptr; }
    // What a list binds through; null when no target was set.
    AllocatorBindings* TargetBindings() const { return target_.get(); }
    void SetTarget(CommandAllocator* allocator) { target_ = allocator != nullptr ? allocator->Bindings() : nullptr; }
    std::uint32_t QueueFlags() const { return queueFlags_; }
    std::uint32_t NodeMask() const { return nodeMask_; }
    void* HandleMemory() const { return handleMemory_; }
    void SetHandleMemory(void* handleMemory) { handleMemory_ = handleMemory; }

private:
    DeviceMemoryContext* device_;
    std::shared_ptr<AllocatorBindings> target_;   // outlives the allocator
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
