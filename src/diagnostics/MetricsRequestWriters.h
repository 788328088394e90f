// The metrics requests that write the library's GPU commands into a command list: each builds one
// request for the library and writes the commands it answers into the list's buffer of the request
// mode (0 the 3D pipeline's, 3 the compute pipeline's; WriteMetricsCommands). Failures are
// VANTO::Exception.
#pragma once

#include "commands/CommandListFwd.h"
#include "commands/MetricsCallbacks.h"

#include <cstdint>

namespace VANTO {

class MetricsQueryBuffer;

// Type 20000: the commands of query `index` of the heap, its end (flag set) or its begin.
void WriteMetricsQueryCommands(MetricsQueryBuffer& heap, CommandListRyl9& list, std::uint32_t mode,
                               std::uint32_t index, bool end);
// Type 20002: the commands that copy the results of heaps A and B, with the copy data's parameters.
void WriteMetricsQueryCopyCommands(CommandListRyl9& list, std::uint32_t mode, MetricsQueryBuffer& heapA,
                                   MetricsQueryBuffer& heapB, const IhvQueryHeapCopyData& data);
// Type 40002, always in mode 0.
void WriteMetricsRequest40002(CommandListRyl9& list);
// Type 50001 from the marker's six arguments (its words 2-7), type 50000 from its first (word 2).
void WriteMetricsRequest50001(CommandListRyl9& list, std::uint32_t mode, const std::uint32_t* arguments);
void WriteMetricsRequest50000(CommandListRyl9& list, std::uint32_t mode, const std::uint32_t* arguments);

}  // namespace VANTO
