#include "entry/device/DeviceHooks.h"

#include "entry/ddi/ErrorReports.h"
#include "entry/device/Device.h"
#include "platform/ddi/CallbackTables.h"
#include "platform/kernel/StructuredException.h"
#include "resources/memory/DeviceMemoryContext.h"

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace K = pd::KernelCallback;

std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// A function of the opened session, when the library gave one: {library session value, handle}. A
// fault inside it is the library's: the runtime hears of it as one device error, and the event it was
// told of stands.
template <typename Hook, typename... Extra>
void Notify(const MetricsBridge& bridge, Hook hook, const void* handle, Extra... extra)
{
    if (bridge.open == 0 || hook == nullptr) {
        return;
    }
    const std::uint32_t record[2] = {bridge.contextValue, Word(handle)};
    if (!platform::RunGuarded(platform::FaultMode::Fail, [&] { hook(record, extra...); }) && bridge.device != nullptr) {
        ReportDeviceError(E_FAIL, pd::D3D12DDI_HDEVICE{bridge.device->HandleMemory()});
    }
}

// The notification kinds the library registers through device callback 7.
constexpr unsigned kQueueCreatedKind = 2;
constexpr unsigned kListDestroyedKind = 4;

}  // namespace

void NotifyMetricsDeviceDestroyed(const MetricsBridge& bridge, const void* driverDevice)
{
    Notify(bridge, bridge.deviceDestroyed, driverDevice);
}

void NotifyMetricsCommandQueueCreated(const MetricsBridge& bridge, const void* commandQueue)
{
    Notify(bridge, bridge.Slot(kQueueCreatedKind), commandQueue);
}

void NotifyMetricsCommandListDestroyed(const MetricsBridge& bridge, const void* commandList)
{
    Notify(bridge, bridge.Slot(kListDestroyedKind), commandList);
}

void NotifyMetricsCommandListCreated(const MetricsBridge& bridge, const void* commandList, std::uint32_t listType)
{
    Notify(bridge, bridge.commandListCreated, commandList, listType);
}

HRESULT SendKernelEscape(const CallbackReference& kernel, const void* handle, void* data, std::uint32_t size)
{
    const auto* table = static_cast<const pd::D3DDDI_DEVICECALLBACKS*>(kernel.table);
    if (table == nullptr || table->Entries[K::pfnEscapeCb] == nullptr) {
        return E_FAIL;
    }
    pd::D3DDDICB_ESCAPE escape{};
    escape.hDevice = kernel.runtimeDevice;
    escape.pPrivateDriverData = data;
    escape.PrivateDriverDataSize = size;
    return pd::CallbackAt<K::pfnEscapeCb>(*table)(const_cast<void*>(handle), &escape);
}

}  // namespace VANTO
