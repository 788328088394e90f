// The command lists the driver built on a device, direct lists and bundles, by their handle memory. A
// command list's handle memory holds either one of these or whatever the video DLL put there (video
// lists): the destroy body asks the registry before it reads the object as a driver list. The handle
// is the key because a reset rebuilds a list as a new object at the same handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace VANTO {

class CommandListRegistry {
public:
    void Register(const void* handleMemory, std::uint32_t type)
    {
        std::lock_guard lock(mutex_);
        lists_[handleMemory] = type;
    }
    void Unregister(const void* handleMemory)
    {
        std::lock_guard lock(mutex_);
        lists_.erase(handleMemory);
    }
    bool Contains(const void* handleMemory) const
    {
        std::lock_guard lock(mutex_);
        return lists_.count(handleMemory) != 0;
    }
    std::size_t Count() const
    {
        std::lock_guard lock(mutex_);
        return lists_.size();
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<const void*, std::uint32_t> lists_;
};

}  // namespace VANTO
