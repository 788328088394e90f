/*
 * Each call searches linearly under the list's own lock, so its answer may be outdated once it
 * returns.
 */
#include "diagnostics/MetricsHandleList.h"

#include <algorithm>

namespace VANTO {

bool MetricsHandleList::Remove(std::uint32_t handle)
{
    std::lock_guard lock(mutex_);
    const auto found = std::find(handles_.begin(), handles_.end(), handle);
    if (found == handles_.end()) {
        return false;
    }
    // Only the first match goes; a handle added twice stays listed once.
    handles_.erase(found);
    return true;
}

bool MetricsHandleList::Contains(std::uint32_t handle) const
{
    std::lock_guard lock(mutex_);
    return std::find(handles_.begin(), handles_.end(), handle) != handles_.end();
}

}  // namespace VANTO
