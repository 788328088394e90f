// The device's map from a heap's GPU address to its allocation record and size, through which command
// lists turn a GPU address inside a heap into a CPU address. Heap creation enters a heap, heap
// destruction removes it; every access takes the map's own mutex.
#pragma once

#include "resources/memory/BufferChunk.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace VANTO {

class HeapRangeMap {
public:
    void Insert(std::uint64_t gpuAddress, const BufferChunk& allocation, std::uint64_t size);
    void Remove(std::uint64_t gpuAddress);
    // FindHeapRange: the entry at the address, else the one with the greatest key below it whose range
    // holds the address.
    bool Find(std::uint64_t address, BufferChunk& allocation, std::uint64_t& size) const;
    std::size_t Size() const;

private:
    struct Range {
        BufferChunk allocation;
        std::uint64_t size;
    };

    std::map<std::uint64_t, Range> ranges_;
    mutable std::mutex mutex_;
};

}  // namespace VANTO
