// Queries on command lists: BeginQuery and EndQuery write 64-bit counter snapshots into the query heap's
// GPU memory through flush and register-store packets, each query type by its handler; ResolveQueryData
// turns the snapshots into the application's results on the GPU (QueryResolve.cpp).
#pragma once

#include "commands/CommandListFwd.h"
#include "platform/ddi/DdiHandles.h"

#include <cstdint>

namespace VANTO {

class QueryHeap;

// Slots 20 and 21. A null heap, a type without a handler (9, above 10) or an index at or past the
// heap's count is E_INVALIDARG with nothing written; so is BeginQuery of a timestamp.
void DdiBeginQuery(CommandListRyl9& list, platform::ddi::D3D12DDI_HQUERYHEAP heap, std::uint32_t type,
                   std::uint32_t index);
void DdiEndQuery(CommandListRyl9& list, platform::ddi::D3D12DDI_HQUERYHEAP heap, std::uint32_t type,
                 std::uint32_t index);

// Slot 22: count results of the queries from startIndex into the buffer at offset. A null heap or
// buffer, a type without a handler, a range past the heap's count or results past the buffer's end are
// E_INVALIDARG with nothing written.
void DdiResolveQueryData(CommandListRyl9& list, platform::ddi::D3D12DDI_HQUERYHEAP heap, std::uint32_t type,
                         std::uint32_t startIndex, std::uint32_t count, platform::ddi::D3D12DDI_HRESOURCE destination,
                         std::uint64_t offset);

// The 116-byte block that stores end - begin (64-bit) at result, through the math packet.
void BuildCounterDifferenceBlock(std::uint32_t* block, std::uint64_t begin, std::uint64_t end, std::uint64_t result);
// The 104-byte block that stores 1 at result when end differs from begin, else 0 (64-bit).
void BuildBinaryOcclusionBlock(std::uint32_t* block, std::uint64_t begin, std::uint64_t end, std::uint64_t result);
// Up to 19 timestamps copied as two dword copies each (40 bytes a query), after a flush.
void CopyTimestampQueries(CommandListRyl9& list, std::uint64_t source, std::uint64_t destination,
                          std::uint32_t count);

// The pipeline-statistics snapshots: a full flush, then each counter's register pair stored at
// snapshot + 8 x counter (11 counters, or 14 for the second form), into the block reserved for them.
void BuildPipelineStatisticsSnapshot(std::uint32_t* block, CommandListRyl9& list, std::uint64_t snapshot);
void BuildPipelineStatistics1Snapshot(std::uint32_t* block, CommandListRyl9& list, std::uint64_t snapshot);

}  // namespace VANTO
