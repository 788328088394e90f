#include "entry/VideoBridge.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "entry/DriverModule.h"
#include "entry/ddi/InterfaceLayout.h"
#include "entry/device/Device.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/kernel/StructuredException.h"

#include <algorithm>
#include <mutex>

namespace VANTO {

namespace {

// Every load, open and release of the video DLL, in every adapter, runs under this one lock.
std::mutex& VideoMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The size of the video DLL's device-core table it is asked to fill, by interface: the first row the
// interface reaches.
struct VideoTableSize {
    std::uint32_t minInterface;
    std::uint32_t bytes;
};
constexpr VideoTableSize kVideoTableSizes[] = {
    {0xC0050, 488}, {0xC0046, 484}, {0xC003C, 460}, {0xC0032, 456}, {0xC0028, 384}, {0, 368},
};

std::uint32_t VideoDeviceTableBytes(std::uint64_t version)
{
    std::uint32_t interface = ddi::InterfaceOf(version);
    for (const VideoTableSize& row : kVideoTableSizes) {
        if (interface >= row.minInterface) {
            return row.bytes;
        }
    }
    return 0;
}

// Entries 0-7 of the video adapter table (entry 8 is not the video DLL's) and its device-core table.
void ClearVideoTables(AdapterDdiTables& tables)
{
    std::fill(tables.videoAdapterFunctions.begin(), tables.videoAdapterFunctions.begin() + 8, nullptr);
    std::fill(tables.videoDeviceCore.begin(), tables.videoDeviceCore.end(), nullptr);
    std::fill(tables.videoCommandList.begin(), tables.videoCommandList.end(), nullptr);
    platform::FreeModule(tables.videoModule);
    tables.videoModule = nullptr;
}

// One opening less; the last one lets the DLL go.
void DropOpening(AdapterDdiTables& tables)
{
    --tables.videoOpenCount;
    if (tables.videoModule != nullptr && tables.videoOpenCount <= 0) {
        ClearVideoTables(tables);
    }
}

template <typename Fn>
void CallVideoDll(Fn&& fn)
{
    if (!platform::RunGuarded(platform::FaultMode::Fail, fn)) {
        Throw(E_FAIL);
    }
}

HRESULT OpenLocked(AdapterEntry* entry)
{
    Adapter* adapter = entry != nullptr ? entry->adapter : nullptr;
    try {
        if (adapter == nullptr) {
            Throw(E_INVALIDARG);
        }
        AdapterDdiTables& tables = adapter->DdiTables();
        if (tables.videoModule != nullptr) {
            return S_OK;
        }
        tables.videoModule = LoadSiblingModule(kVideoLibraryName, adapter->Record().SiblingsFromDriverFolder());
        if (tables.videoModule == nullptr) {
            Throw(E_FAIL);
        }
        auto open = reinterpret_cast<PfnOpenDxva12>(platform::GetProcAddress(tables.videoModule, kVideoOpenEntry));
        if (open == nullptr) {
            Throw(E_FAIL);
        }
        std::uint64_t version = adapter->InterfaceVersion();
        CallVideoDll([&] { open(tables.videoAdapterFunctions.data(), version); });

        HRESULT result = S_OK;
        if (auto fill = reinterpret_cast<platform::ddi::Pfn<platform::ddi::shape::FillDdiTable>>(
                tables.videoAdapterFunctions[AdapterDdiTables::kVideoFillEntry])) {
            platform::ddi::D3D12DDI_HADAPTER handle{entry};
            CallVideoDll([&] {
                result = fill(handle, platform::ddi::TableType::DeviceCore, tables.videoDeviceCore.data(),
                              VideoDeviceTableBytes(version), 0, platform::ddi::D3D12DDI_HRTTABLE{nullptr});
            });
            // The direct command-list table is optional: neither its answer nor a fault decides the opening.
            platform::RunGuarded(platform::FaultMode::Ignore, [&] {
                fill(handle, platform::ddi::TableType::CommandList, tables.videoCommandList.data(),
                     AdapterDdiTables::kCommandListEntries * sizeof(platform::ddi::DdiFunction),
                     platform::ddi::CommandListVariant::Direct, platform::ddi::D3D12DDI_HRTTABLE{nullptr});
            });
        }
        return result;
    } catch (const Exception& e) {
        if (adapter != nullptr) {
            DropOpening(adapter->DdiTables());
        }
        return e.Result();
    } catch (...) {
        if (adapter != nullptr) {
            DropOpening(adapter->DdiTables());
        }
        return E_FAIL;
    }
}

}  // namespace

HRESULT OpenVideoDll(AdapterEntry* entry) noexcept
{
    try {
        std::lock_guard lock(VideoMutex());
        return OpenLocked(entry);
    } catch (...) {  // the lock itself failed
        return E_FAIL;
    }
}

void ReleaseVideoDll(Adapter& adapter) noexcept
{
    try {
        std::lock_guard lock(VideoMutex());
        DropOpening(adapter.DdiTables());
    } catch (...) {
    }
}

platform::ddi::DdiFunction VideoDeviceEntry(const Device& device, unsigned slot) noexcept
{
    const auto& table = device.GetAdapter().DdiTables().videoDeviceCore;
    return slot < table.size() ? table[slot] : nullptr;
}

platform::ddi::DdiFunction VideoCommandListEntry(const Device& device, unsigned slot) noexcept
{
    const auto& table = device.GetAdapter().DdiTables().videoCommandList;
    return slot < table.size() ? table[slot] : nullptr;
}

}  // namespace VANTO
