// The command lists the driver built on a device, direct lists and bundles. A command list's handle
// memory holds either one of these or whatever the video DLL put there (video lists): the destroy body
// asks the registry before it reads the object as a driver list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace VANTO {

class CommandListRegistry {
public:
    void Register(const void* list, std::uint32_t type)
    {
        std::lock_guard lock(mutex_);
        lists_[list] = type;
    }
    void Unregister(const void* list)
    {
        std::lock_guard lock(mutex_);
        lists_.erase(list);
    }
    bool Contains(const void* list) const
    {
        std::lock_guard lock(mutex_);
        return lists_.count(list) != 0;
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
