// The metacommand entries of command lists: InitializeMetaCommand and ExecuteMetaCommand hand the call
// to the operation of the metacommand's kind, after the list's pending transitions are written.
#pragma once

#include "commands/CommandListFwd.h"
#include "platform/ddi/DdiHandles.h"

#include <cstddef>

namespace VANTO {

// Slot 58. Kinds 1, 2, 6, 7 and 8 need no initialization; kind 9 and above are DXGI_ERROR_UNSUPPORTED;
// a parameter array shorter than the kind's list E_INVALIDARG.
void DdiInitializeMetaCommand(CommandListRyl9& list, platform::ddi::D3D12DDI_HMETACOMMAND metaCommand,
                              const void* data, std::size_t size);
// Slot 59. A parameter array null or shorter than the kind's list is E_INVALIDARG, so is a zero among
// kind 8's first eight values; kind 9 and above are DXGI_ERROR_UNSUPPORTED. A call of kinds 0-8 that
// succeeds takes a command index.
void DdiExecuteMetaCommand(CommandListRyl9& list, platform::ddi::D3D12DDI_HMETACOMMAND metaCommand,
                           const void* data, std::size_t size);

}  // namespace VANTO
