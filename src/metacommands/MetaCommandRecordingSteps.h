// The steps the initialize and execute operations share.
#pragma once

#include "commands/CommandListFwd.h"
#include "metacommands/MetaCommand.h"

#include <cstdint>

namespace VANTO {

// The list in the metacommand mode, the metacommand's compute select block emitted.
void BeginMetaCommandRecording(MetaCommand& metaCommand, CommandListRyl9& list);

// Creation prepared the record for dispatch (a zeroed record has no walker).
bool IsPreparedKernel(const MlKernelRecord& record);

// The copy kernel over a tensor's element span: its words span, 0 and the destination offset, 16
// elements a group.
void RunCopyKernel(CommandListRyl9& list, const MlKernelRecord& copyKernel, const TensorDesc& desc,
                   std::uint64_t source, std::uint64_t destination, std::uint64_t destinationOffset);

// Two buffers, then the record's own scalar words; no flush.
void RunTwoBufferKernel(CommandListRyl9& list, const MlKernelRecord& kernel, std::uint64_t first, std::uint64_t second);

}  // namespace VANTO
