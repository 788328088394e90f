// Setting the bridge up at device creation. Every failure on the way leaves the bridge off, silently:
// the device works as it would without the libraries.
#include "diagnostics/MetricsBridge.h"

#include "commands/MetricsCallbacks.h"
#include "commands/QueueSubmission.h"
#include "entry/Adapter.h"
#include "entry/DriverModule.h"
#include "entry/device/Device.h"

#include <algorithm>
#include <iterator>

namespace VANTO {

namespace {

namespace pd = platform::ddi;

// Narrows a pointer to the 32-bit word the libraries' records hold; nothing is lost where pointers
// are 32 bits wide.
std::uint32_t Word(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// The client generation the command library is told, by render-core family.
std::uint32_t GenerationCode(std::uint32_t renderCore)
{
    // Families without a case, such as 11, get 0.
    switch (renderCore) {
    case 12: return 1;
    case 15:
    case 16: return 4;
    default: return 0;
    }
}

platform::ModuleHandle LoadLibraryOf(const Device& device, const char* name)
{
    return LoadSiblingModule(name, device.GetAdapter().Record().SiblingsFromDriverFolder());
}

template <typename Fn>
Fn Resolve(platform::ModuleHandle module, const char* name)
{
    // A missing entry comes back as null instead of throwing, and LoadMlLibrary tests for that.
    return reinterpret_cast<Fn>(platform::GetProcAddress(module, name));
}

// The kernel callback the client data hands on: entry 9 of the runtime's kernel table.
std::uint32_t RuntimeCallbackWord(const Device& device)
{
    const pd::D3DDDI_DEVICECALLBACKS* kernel = device.KernelCallbacks();
    // A device without a kernel table yields 0 rather than a read through null.
    return kernel != nullptr ? Word(reinterpret_cast<const void*>(kernel->Entries[9])) : 0;
}

void FillCallbackTables(MetricsBridge& bridge)
{
    const metrics::CallbackEntries& entries = MetricsCallbackEntries();
    std::copy(entries.first.begin(), entries.first.end(), bridge.deviceTable.begin());
    const MetricsCallbackTables& lists = MetricsCommandListCallbacks();
    std::copy(lists.direct.begin(), lists.direct.end(), bridge.listTable.begin());
    std::copy(lists.recording.begin(), lists.recording.end(), bridge.bundleTable.begin());
    bridge.queueTable.queueCallback = reinterpret_cast<pd::DdiFunction>(&SetQueueMetricsConfiguration);
    // The record points into the bridge's own arrays, so the bridge must stay at its address while
    // the record is in use; its deleted copy operations help keep it there.
    bridge.record = {metrics::kRecordTag,       metrics::kRecordVersion, bridge.handleValue,
                     bridge.deviceTable.data(), bridge.listTable.data(), bridge.bundleTable.data(),
                     &bridge.queueTable};
    // The adapter keeps the direct list callbacks too.
    std::copy(bridge.listTable.begin(), bridge.listTable.end(),
              bridge.device->GetAdapter().MetricsListCallbacks().begin());
}

void OpenSessionLibrary(MetricsBridge& bridge)
{
    platform::ModuleHandle module = LoadLibraryOf(*bridge.device, metrics::kSessionLibraryName);
    if (module == nullptr) {
        return;
    }
    const auto open = Resolve<metrics::OpenInterfaceFn>(module, metrics::kOpenInterfaceName);
    // The block lives only for the call, while the record it points at belongs to the bridge.
    // FillCallbackTables must have completed that record first.
    const metrics::OpenBlock block{256, 0xFFFFFFFF, bridge.handleValue, &bridge.record};
    if (metrics::LibraryCallSucceeds(open, &block)) {
        // Set only after a successful open; on every other path it keeps its initial 0.
        bridge.active = 1;
    }
}

}  // namespace

int MetricsBridge::SlotIndex(std::uint32_t kind)
{
    // Indexed by kind: kind 4 gives slot 2, kinds 0 and 3 give -1, and kinds from 5 up lie past
    // the table and are caught by the size check.
    constexpr int kSlotOfKind[] = {-1, 0, 1, -1, 2};
    return kind < std::size(kSlotOfKind) ? kSlotOfKind[kind] : -1;
}

metrics::NotificationFn MetricsBridge::Slot(unsigned kind) const
{
    const int slot = SlotIndex(kind);
    // Slots hold functions as 32-bit words, so a slot still at 0 turns into a null pointer.
    return slot < 0 ? nullptr : reinterpret_cast<metrics::NotificationFn>(std::uintptr_t{queueTable.slots[slot]});
}

void MetricsBridge::ClearAndDeleteContext()
{
    handles.Clear();
    // The entry is null when the command library was never loaded, and then only the handle list
    // is cleared. The result of the deletion is ignored, as teardown goes on either way.
    if (contextDelete != nullptr) {
        metrics::LibraryCallSucceeds(contextDelete, libraryContext);
    }
}

bool LoadMlLibrary(MetricsBridge& bridge)
{
    const Device& device = *bridge.device;
    const AdapterRecord& record = device.GetAdapter().Record();
    // With this bit of the adapter record clear, neither library is loaded, because
    // LoadMetricsLibrary stops on false.
    if (!record.Bit(RecordField::SiblingFolderWord, 9)) {
        return false;
    }
    platform::ModuleHandle module = LoadLibraryOf(device, metrics::kCommandLibraryName);
    if (module == nullptr) {
        return false;
    }
    bridge.contextCreate = Resolve<metrics::ContextCreateFn>(module, metrics::kContextCreateName);
    bridge.contextDelete = Resolve<metrics::ContextDeleteFn>(module, metrics::kContextDeleteName);
    // Both entries are required before the context is created, so that one is never made without a
    // way to delete it.
    if (bridge.contextCreate == nullptr || bridge.contextDelete == nullptr) {
        return false;
    }
    // Reads handleValue and the device from the bridge, so LoadMetricsLibrary has to set both
    // before calling here. This block and the one below are locals, valid only during the create
    // call.
    const metrics::ClientData client{&bridge.handleValue,
                                     Word(device.RuntimeDeviceHandle()),
                                     record.U32(RecordField::RuntimeAdapterHandle),
                                     RuntimeCallbackWord(device),
                                     1,
                                     &metrics::kClientOptions,
                                     3};
    const metrics::CreateData create{&client, bridge.clientCallbacks.data(), &bridge.library};
    // Cleared before the call, so no entries from before can remain in the table whose address the
    // create data carries.
    bridge.library = {};
    return metrics::LibraryCallSucceeds(bridge.contextCreate, metrics::kClientApi,
                                        GenerationCode(record.U32(RecordField::RenderCoreCode)), &create,
                                        &bridge.libraryContext);
}

void LoadMetricsLibrary(MetricsBridge& bridge, Device& device, pd::D3D12DDI_HDEVICE driverDevice)
{
    // The device and handle value come first because all later steps read them. The session
    // library is opened last, since its open block hands over the tables filled just before.
    bridge.device = &device;
    bridge.handleValue = Word(driverDevice.pDrvPrivate);
    if (!LoadMlLibrary(bridge)) {
        return;
    }
    FillCallbackTables(bridge);
    OpenSessionLibrary(bridge);
}

}  // namespace VANTO
