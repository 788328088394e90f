#include "entry/device/ContextPrivateData.h"

#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "platform/kernel/Module.h"
#include "platform/kernel/Process.h"

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace K = pd::KernelCallback;

constexpr const char16_t* kCompositorModules[] = {u"dwm.exe", u"dwmredir.dll", u"dwmcore.dll"};

constexpr std::uint32_t kNotificationFlags = 0x1;
constexpr std::uint32_t kHardwareQueueFlag = 0x10;   // with bit 21 of the record u32 at 628

}  // namespace

bool IsCompositorProcess()
{
    for (const char16_t* module : kCompositorModules) {
        if (platform::GetModuleHandle(module) == nullptr) {
            return false;
        }
    }
    return true;
}

ContextPrivateData MakeNotificationPrivateData()
{
    ContextPrivateData data;
    data.processId = platform::CurrentProcessId();
    data.compositor = IsCompositorProcess() ? 1 : 0;
    data.notification = 1;
    return data;
}

void NotifyCompositorState(Device& device)
{
    const DeviceProfileSwitches& switches = device.GetAdapter().AppProfile().DeviceSwitches();
    if (switches.notification[0] == 0 && switches.notification[1] == 0) {
        return;
    }
    const pd::D3DDDI_DEVICECALLBACKS* kernel = device.KernelCallbacks();
    if (kernel == nullptr || kernel->Entries[K::pfnCreateContextVirtualCb] == nullptr) {
        return;
    }
    ContextPrivateData data = MakeNotificationPrivateData();
    pd::D3DDDICB_CREATECONTEXTVIRTUAL create{};
    create.NodeOrdinal = 0;
    create.EngineAffinity = 1;
    create.Flags = kNotificationFlags;
    if (device.GetAdapter().Record().Bit(RecordField::QueueWord, 21)) {
        create.Flags |= kHardwareQueueFlag;
    }
    create.pPrivateDriverData = &data;
    create.PrivateDriverDataSize = sizeof data;
    const pd::HRESULT hr = pd::CallbackAt<K::pfnCreateContextVirtualCb>(*kernel)(device.RuntimeDeviceHandle(), &create);
    if (Failed(hr) || create.hContext == 0 || kernel->Entries[K::pfnDestroyContextCb] == nullptr) {
        return;
    }
    pd::D3DDDICB_DESTROYCONTEXT destroy{create.hContext};
    pd::CallbackAt<K::pfnDestroyContextCb>(*kernel)(device.RuntimeDeviceHandle(), &destroy);
}

bool IsD3d9On12Loaded() { return platform::GetModuleHandle(u"d3d9on12.dll") != nullptr; }

}  // namespace VANTO
