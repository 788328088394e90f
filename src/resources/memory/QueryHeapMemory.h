// The memory part of a query heap: its type, its chunk, its query count and the pool the chunk came
// from (usage code 50, no window, no tracking).
#pragma once

#include "resources/memory/ChunkPool.h"

namespace platform::ddi {
struct D3D12DDIARG_CREATE_QUERY_HEAP;
}

namespace VANTO {

struct QueryHeapMemory {
    static constexpr std::uint32_t kQueryUsage = 50;

    std::uint32_t type = 0;
    BufferChunk chunk;
    std::uint32_t count = 0;
    ChunkPool pool;

    // client: the device's callback holder, kept by the pool for its users.
    QueryHeapMemory(DeviceMemoryContext* device, void* client);
    ~QueryHeapMemory();
    QueryHeapMemory(const QueryHeapMemory&) = delete;
    QueryHeapMemory& operator=(const QueryHeapMemory&) = delete;

    // Bytes per query of a query-heap type; 0 for the types that get no memory (6 and above 7).
    static std::uint32_t QuerySize(std::uint32_t type);
    // A null argument is E_INVALIDARG; acquisition failures are E_OUTOFMEMORY.
    void Allocate(const platform::ddi::D3D12DDIARG_CREATE_QUERY_HEAP* args);
    // Gives the chunk back for good (GPU-only release, untracking).
    void Release();
};

// A query heap's chunk record follows the query heap's first 16 bytes; residency and the debug
// allocation query read it through the heap's handle memory. A null handle or object is E_INVALIDARG.
const BufferChunk& QueryHeapChunkRecord(const void* handleMemory);

}  // namespace VANTO
