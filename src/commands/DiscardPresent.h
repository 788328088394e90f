// DiscardResource and Present on a command list. A discard leaves the resource's hierarchical-depth and
// compression surfaces consistent with contents that no longer matter; Present records no copy: it
// resolves a compressed source's auxiliary surface (when the adapter asks for it), counts the present
// and reports the allocations and the queue's context to the runtime.
#pragma once

#include "commands/CommandListFwd.h"
#include "platform/ddi/DdiHandles.h"

#include <cstdint>

namespace VANTO {

// Slot 9. A region with rectangles records nothing; without a region the whole resource is discarded.
void DdiDiscardResource(CommandListRyl9& list, platform::ddi::D3D12DDI_HRESOURCE resource, const void* region);

// Slot 19 of the newest tables: the 800-byte output record, the wait and synchronisation outputs.
void DdiPresent(CommandListRyl9& list, platform::ddi::D3D12DDI_HCOMMANDQUEUE queue, const void* args, void* output,
                void* wait, void* sync);
// Slot 19 of the older tables (800-byte record) and of the oldest (792 bytes).
void DdiPresentLegacy(CommandListRyl9& list, platform::ddi::D3D12DDI_HCOMMANDQUEUE queue, const void* args,
                      void* output);
void DdiPresentOldest(CommandListRyl9& list, platform::ddi::D3D12DDI_HCOMMANDQUEUE queue, const void* args,
                      void* output);

}  // namespace VANTO
