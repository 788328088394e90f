// A query heap: 16 bytes the residency code skips, then its memory part (query type, chunk, query
// count and the pool the chunk came from). The queries themselves are written by command lists.
#pragma once

#include "resources/memory/QueryHeapMemory.h"

#include <cstddef>
#include <cstdint>

namespace VANTO {

class alignas(16) QueryHeap {
public:
    // Takes the heap's GPU memory; a null description is E_INVALIDARG, no memory E_OUTOFMEMORY.
    QueryHeap(DeviceMemoryContext& memory, void* client, const platform::ddi::D3D12DDIARG_CREATE_QUERY_HEAP* args,
              void* handleMemory)
        : memory_(&memory, client), handleMemory_(handleMemory)
    {
        memory_.Allocate(args);
    }

    QueryHeapMemory& Memory() { return memory_; }
    void* HandleMemory() const { return handleMemory_; }

private:
    std::uint32_t reserved_[4] = {};
    QueryHeapMemory memory_;   // gives its chunk back to its pool when it goes
    void* handleMemory_;
};

}  // namespace VANTO
