/*
 * Maps heap start addresses to allocations under one mutex, and resolves an inner address by
 * stepping back to the nearest start.
 */
#include "entry/device/HeapRangeMap.h"

namespace VANTO {

void HeapRangeMap::Insert(std::uint64_t gpuAddress, const BufferChunk& allocation, std::uint64_t size)
{
    std::lock_guard lock(mutex_);
    // An address entered again replaces the earlier range.
    ranges_.insert_or_assign(gpuAddress, Range{allocation, size});
}

void HeapRangeMap::Remove(std::uint64_t gpuAddress)
{
    std::lock_guard lock(mutex_);
    ranges_.erase(gpuAddress);
}

bool HeapRangeMap::Find(std::uint64_t address, BufferChunk& allocation, std::uint64_t& size) const
{
    std::lock_guard lock(mutex_);
    // With a heap at 0x10000 of size 0x1000, 0x10FFF is found and 0x11000 is not; a miss leaves
    // the outputs untouched.
    auto it = ranges_.upper_bound(address);
    if (it == ranges_.begin()) {
        return false;
    }
    --it;
    if (it->first != address && address - it->first >= it->second.size) {
        return false;
    }
    allocation = it->second.allocation;
    size = it->second.size;
    return true;
}

std::size_t HeapRangeMap::Size() const
{
    std::lock_guard lock(mutex_);
    return ranges_.size();
}

}  // namespace VANTO
