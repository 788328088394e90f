// The three routes by which a DDI without a result tells the runtime it failed. Each reports only when
// the handle and the object it holds are both there; otherwise there is no one to report to.
#pragma once

#include "core/Core.h"
#include "platform/ddi/CallbackTables.h"
#include "platform/ddi/DdiTypes.h"

namespace VANTO {

// pfnSetErrorCb of the device's core-layer callbacks, with the runtime device handle.
void ReportDeviceError(HRESULT hr, platform::ddi::D3D12DDI_HDEVICE device) noexcept;
// pfnSetCommandListErrorCb of the list's callbacks, with the list's runtime handle.
void ReportCommandListError(HRESULT hr, platform::ddi::D3D12DDI_HCOMMANDLIST list) noexcept;
// The same with the list's callbacks and runtime handle given, for a list whose object is gone.
void ReportCommandListError(HRESULT hr, const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* callbacks,
                            platform::ddi::D3D12DDI_HRTCOMMANDLIST runtimeList) noexcept;
// A queue's failure is its device's: pfnSetErrorCb of the queue's device.
void ReportCommandQueueError(HRESULT hr, platform::ddi::D3D12DDI_HCOMMANDQUEUE queue) noexcept;

}  // namespace VANTO
