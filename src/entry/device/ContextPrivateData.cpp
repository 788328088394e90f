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

// The desktop-compositor workaround: either of its two switches makes devices notify the kernel driver.
bool NotifiesCompositorState(const ApplicationProfile& profile)
{
    return profile.workaround3.enabled || profile.workaround3Alternate;
}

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

ContextPrivateData MakeQueueContextPrivateData(const Device& device, const void* contextArea,
                                               std::uint32_t contextCount, std::uint32_t thirdField)
{
    const Adapter& adapter = device.GetAdapter();
    const AdapterRecord& record = adapter.Record();
    ContextPrivateData data;
    const bool hidden = record.U8(RecordField::NoContextAreaBytes) != 0 || record.U8(RecordField::NoContextAreaBytes + 1) != 0;
    data.contextArea = hidden ? 0 : static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(contextArea));
    data.contextCount = contextCount;
    data.contextCount40 = contextCount;
    data.processId = platform::CurrentProcessId();
    data.compositor = IsCompositorProcess() ? 1 : 0;
    data.queueFlag = static_cast<std::uint8_t>(thirdField & 1);
    data.notification = NotifiesCompositorState(adapter.AppProfile()) ? 1 : 0;
    return data;
}

void NotifyCompositorState(Device& device)
{
    if (!NotifiesCompositorState(device.GetAdapter().AppProfile())) {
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
