#include "entry/device/DeviceHooks.h"

#include "platform/ddi/CallbackTables.h"
#include "resources/memory/DeviceMemoryContext.h"

namespace VANTO {

namespace {

namespace pd = platform::ddi;
namespace K = pd::KernelCallback;

std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

void NotifyMetricsDeviceDestroyed(const MetricsBridge& bridge, const void* driverDevice)
{
    if (bridge.active != 0 && bridge.deviceDestroyed != nullptr) {
        const std::uint32_t record[2] = {bridge.libraryContext, Word(driverDevice)};
        bridge.deviceDestroyed(record);
    }
}

void NotifyMetricsCommandListCreated(const MetricsBridge& bridge, const void* commandList, std::uint32_t listType)
{
    if (bridge.active != 0 && bridge.commandListCreated != nullptr) {
        const std::uint32_t record[2] = {bridge.libraryContext, Word(commandList)};
        bridge.commandListCreated(record, listType);
    }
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
