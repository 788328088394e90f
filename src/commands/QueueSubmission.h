// The command-queue entries of command-list submission: ExecuteCommandLists (queue slot 0) and the
// metrics library's callback that gives a queue its measuring configuration.
#pragma once

#include "core/Core.h"
#include "platform/ddi/DdiHandles.h"

#include <cstdint>

namespace VANTO {

class CommandQueue;

void DdiExecuteCommandLists(CommandQueue& queue, std::uint32_t count, const platform::ddi::D3D12DDI_HCOMMANDLIST* lists);

// The metrics queue callback: the handle is stored as the queue's configuration. E_INVALIDARG without
// queue or pointer, E_ACCESSDENIED before the library's session opened on the device (device callback 0).
// Failures are returned, never reported.
HRESULT VANTO_STDCALL SetQueueMetricsConfiguration(platform::ddi::D3D12DDI_HCOMMANDQUEUE queue,
                                                   const std::uint32_t* configuration);

}  // namespace VANTO
