// Queries on command lists: BeginQuery and EndQuery write 64-bit counter snapshots into the query heap's
// GPU memory through flush and register-store packets, each query type by its handler.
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

// The pipeline-statistics snapshots: a full flush, then each counter's register pair stored at
// snapshot + 8 x counter (11 counters, or 14 for the second form), into the block reserved for them.
void BuildPipelineStatisticsSnapshot(std::uint32_t* block, CommandListRyl9& list, std::uint64_t snapshot);
void BuildPipelineStatistics1Snapshot(std::uint32_t* block, CommandListRyl9& list, std::uint64_t snapshot);

}  // namespace VANTO
