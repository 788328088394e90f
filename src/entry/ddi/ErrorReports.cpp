#include "entry/ddi/ErrorReports.h"

#include "commands/CommandList.h"
#include "commands/CommandQueue.h"
#include "entry/ddi/HandleLookup.h"
#include "entry/device/Device.h"

namespace VANTO {

namespace {

using platform::ddi::CallbackAt;
namespace Core = platform::ddi::CoreLayerCallback;

void ReportThroughDevice(HRESULT hr, const Device& device) noexcept
{
    const auto* callbacks = device.CoreCallbacks();
    if (callbacks == nullptr || callbacks->Entries[Core::pfnSetErrorCb] == nullptr) {
        return;
    }
    CallbackAt<Core::pfnSetErrorCb>(*callbacks)(device.RuntimeDevice(), hr);
}

}  // namespace

void ReportDeviceError(HRESULT hr, platform::ddi::D3D12DDI_HDEVICE device) noexcept
{
    if (device.pDrvPrivate == nullptr) {
        return;
    }
    if (const Device* object = ddi::ObjectInHandle(device)) {
        ReportThroughDevice(hr, *object);
    }
}

void ReportCommandListError(HRESULT hr, platform::ddi::D3D12DDI_HCOMMANDLIST list) noexcept
{
    if (list.pDrvPrivate == nullptr) {
        return;
    }
    if (const CommandListRyl9* object = ddi::ObjectInHandle(list)) {
        ReportCommandListError(hr, object->Callbacks(), object->RuntimeHandle());
    }
}

void ReportCommandListError(HRESULT hr, const platform::ddi::D3D12DDI_CORELAYER_DEVICECALLBACKS* callbacks,
                            platform::ddi::D3D12DDI_HRTCOMMANDLIST runtimeList) noexcept
{
    if (callbacks == nullptr || callbacks->Entries[Core::pfnSetCommandListErrorCb] == nullptr) {
        return;
    }
    CallbackAt<Core::pfnSetCommandListErrorCb>(*callbacks)(runtimeList, hr);
}

void ReportCommandQueueError(HRESULT hr, platform::ddi::D3D12DDI_HCOMMANDQUEUE queue) noexcept
{
    if (queue.pDrvPrivate == nullptr) {
        return;
    }
    if (const CommandQueue* object = ddi::ObjectInHandle(queue)) {
        ReportThroughDevice(hr, object->GetDevice());
    }
}

}  // namespace VANTO
