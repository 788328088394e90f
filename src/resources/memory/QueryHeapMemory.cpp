/*
 * Query heap memory is sized from a per-type table and the query count, then held as one chunk
 * until Release or destruction. The free function at the end reaches a chunk record through raw
 * handle memory instead.
 */
#include "resources/memory/QueryHeapMemory.h"

#include "core/Exception.h"
#include "platform/ddi/QueryHeapArgs.h"

namespace VANTO {

QueryHeapMemory::QueryHeapMemory(DeviceMemoryContext* device, void* client)
    : pool(device, PoolWindow::None, false, client, kQueryUsage, 0)
{
}

QueryHeapMemory::~QueryHeapMemory() { Release(); }

std::uint32_t QueryHeapMemory::QuerySize(std::uint32_t type)
{
    // Type 6 has no entry: it gets no memory, as the types above 7 do.
    static constexpr std::uint32_t kSizes[] = {16, 8, 192, 32, 64, 8, 0, 240};
    return type < std::size(kSizes) ? kSizes[type] : 0;
}

void QueryHeapMemory::Allocate(const platform::ddi::D3D12DDIARG_CREATE_QUERY_HEAP* args)
{
    if (args == nullptr) {
        Throw(E_INVALIDARG);
    }
    type = args->Type;
    // Widening before the multiplication keeps overflow visible: 22369622 queries of type 2 need
    // 192 bytes each, 4294967424 in all, just over the limit, while one query fewer fits.
    const std::uint64_t bytes = std::uint64_t{QuerySize(type)} * args->Count;
    if (bytes > 0xFFFFFFFFull) {
        Throw(E_OUTOFMEMORY);   // more than one chunk can describe
    }
    chunk = pool.AcquireQueryChunk(static_cast<std::uint32_t>(bytes));
    count = args->Count;
}

void QueryHeapMemory::Release() { pool.ReleaseBufferChunk(chunk, true); }

}  // namespace VANTO

namespace VANTO {

const BufferChunk& QueryHeapChunkRecord(const void* handleMemory)
{
    constexpr std::size_t kRecordOffset = 16;
    if (handleMemory == nullptr) {
        Throw(E_INVALIDARG);
    }
    // The handle memory holds a pointer to the object, so it is read once before the record offset
    // is applied.
    const auto* object = *static_cast<const std::uint8_t* const*>(handleMemory);
    if (object == nullptr) {
        Throw(E_INVALIDARG);
    }
    return *reinterpret_cast<const BufferChunk*>(object + kRecordOffset);
}

}  // namespace VANTO
