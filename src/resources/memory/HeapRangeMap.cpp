/*
 * Keeps heaps ordered by start address under one mutex, so a lookup only has to examine the
 * nearest start at or below the address.
 */
#include "resources/memory/HeapRangeMap.h"

namespace VANTO {

void HeapRangeMap::Insert(std::uint64_t gpuAddress, const BufferChunk& record, std::uint64_t size)
{
    std::lock_guard lock(mutex_);
    entries_[gpuAddress] = Entry{record, size};
}

void HeapRangeMap::Remove(std::uint64_t gpuAddress)
{
    std::lock_guard lock(mutex_);
    entries_.erase(gpuAddress);
}

bool HeapRangeMap::Find(std::uint64_t gpuAddress, BufferChunk& record, std::uint64_t& size) const
{
    std::lock_guard lock(mutex_);
    auto it = entries_.upper_bound(gpuAddress);
    if (it == entries_.begin()) {
        return false;
    }
    --it;
    // For a heap at 0x10000 of size 0x1000, 0x10FFF matches and 0x11000 does not; the exact start
    // matches even with size 0.
    if (it->first != gpuAddress && gpuAddress - it->first >= it->second.size) {
        return false;
    }
    record = it->second.record;
    size = it->second.size;
    return true;
}

std::size_t HeapRangeMap::Count() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace VANTO
