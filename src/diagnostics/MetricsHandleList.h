// The library's object handles the bridge knows of: device callback 5 appends on the library's thread
// while executions on application threads search them, so the list has its own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace VANTO {

class MetricsHandleList {
public:
    void Add(std::uint32_t handle)
    {
        std::lock_guard lock(mutex_);
        handles_.push_back(handle);
    }
    // False when the handle was not listed.
    bool Remove(std::uint32_t handle);
    bool Contains(std::uint32_t handle) const;
    void Clear()
    {
        std::lock_guard lock(mutex_);
        handles_.clear();
    }
    std::vector<std::uint32_t> Snapshot() const
    {
        std::lock_guard lock(mutex_);
        return handles_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> handles_;
};

}  // namespace VANTO
