// The metacommand entries of command lists: InitializeMetaCommand and ExecuteMetaCommand hand the call
// to the operation of the metacommand's kind, after the list's pending transitions are written.
#pragma once

#include "commands/CommandListFwd.h"
#include "platform/ddi/DdiHandles.h"

#include <cstddef>

namespace VANTO {

// Slot 58. Kinds 1, 2, 6, 7 and 8 need no initialization; kind 9 and above are DXGI_ERROR_UNSUPPORTED.
void DdiInitializeMetaCommand(CommandListRyl9& list, platform::ddi::D3D12DDI_HMETACOMMAND metaCommand,
                              const void* data, std::size_t size);
// Slot 59. Kind 8's data must hold eight nonzero 64-bit values (E_INVALIDARG); kind 9 and above are
// DXGI_ERROR_UNSUPPORTED. A call of kinds 0-8 that succeeds takes a command index.
void DdiExecuteMetaCommand(CommandListRyl9& list, platform::ddi::D3D12DDI_HMETACOMMAND metaCommand,
                           const void* data, std::size_t size);

}  // namespace VANTO
