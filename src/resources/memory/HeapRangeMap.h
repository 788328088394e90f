// The device's heap-range map: each heap's GPU address with its allocation record and size, so that
// command-list code can turn a GPU address inside a heap into the heap's record (and a CPU address).
#pragma once

#include "resources/memory/BufferChunk.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace VANTO {

class HeapRangeMap {
public:
    void Insert(std::uint64_t gpuAddress, const BufferChunk& record, std::uint64_t size);
    void Remove(std::uint64_t gpuAddress);
    // FindHeapRange: the entry keyed by the address, else the one with the greatest key below it when
    // the address lies inside that entry's size. False when no heap holds the address.
    bool Find(std::uint64_t gpuAddress, BufferChunk& record, std::uint64_t& size) const;
    std::size_t Count() const;

private:
    struct Entry {
        BufferChunk record;
        std::uint64_t size = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Entry> entries_;
};

}  // namespace VANTO
