#include "entry/AdapterFunctions.h"

#include "entry/Adapter.h"
#include "entry/Capabilities.h"
#include "entry/SupportedVersions.h"
#include "entry/device/DeviceLifetime.h"
#include "entry/ddi/CommonBodies.h"
#include "entry/ddi/TableFill.h"
#include "mlss/Mlss.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace VANTO {

namespace {

namespace sh = platform::ddi::shape;
using ddi::Layout;

HRESULT CreateDevice(Adapter& adapter, platform::ddi::D3D12DDIARG_CREATEDEVICE_0003* args)
{
    RequireArgument(args != nullptr);
    // Checked before it is stored: a rejected create leaves the adapter's version as it was.
    RequireArgument((args->Interface >> 16) == 12);
    adapter.SetInterfaceVersion((std::uint64_t{args->Interface} << 32) | args->Version);
    // The device works through both callback tables from its first step on.
    RequireArgument(args->pKTCallbacks != nullptr && args->p12UMCallbacks != nullptr);
    CreateDeviceObject(adapter, *args);
    return S_OK;
}

HRESULT CloseAdapter(Adapter& adapter)
{
    AdapterEntry* entries = adapter.Entry();
    RequireArgument(entries != nullptr);
    ReleaseAdapters(entries, 1);
    delete[] entries;
    return S_OK;
}

HRESULT GetSupportedVersions(Adapter& adapter, std::uint32_t* count, std::uint64_t* versions)
{
    RequireArgument(count != nullptr);
    std::uint32_t n = SupportedVersionCount(adapter.Record());
    if (versions != nullptr) {
        std::copy_n(kSupportedVersions.begin(), n, versions);
    }
    *count = n;
    return S_OK;
}

HRESULT GetOptionalDdiTables(Adapter&, std::uint32_t* count, void*)
{
    RequireArgument(count != nullptr);
    *count = 0;
    return S_OK;
}

// The feature bits that allow a device-core layout for the adapter's own table, newest first, and the
// entry of the array of tables by version that then holds it.
struct OwnTableLayout {
    std::uint32_t bit;
    Layout layout;
    unsigned index;
};
constexpr OwnTableLayout kOwnTableLayouts[] = {
    {0x800, Layout::I0050, 8},  {0x400, Layout::I0046, 7}, {0x200, Layout::I003C, 6},
    {0x100, Layout::I0032, 5}, {0x80, Layout::I0028, 4},  {0x40, Layout::I001E, 3},
};

constexpr unsigned kHandleAccessorEntries[] = {1, 2};

void DestroyAdapter(Adapter& adapter)
{
    // Nothing sets the library's context, so this empties the selector lists only.
    MLSS::ReleaseMlssKernelLists(static_cast<MLSS::MlssContext*>(adapter.MlContext().object));
    adapter.~Adapter();
    ::operator delete(&adapter, std::align_val_t{alignof(Adapter)});
}

}  // namespace

const ddi::TableCatalogue& ddi::AdapterFunctionCatalogue()
{
    static const ddi::SlotRow rows[] = {
        {0, kAllLayouts, EntryFunction<sh::CalcPrivateDeviceSize, &VANTO::CalcPrivateDeviceSize>(),
         "CalcPrivateDeviceSize"},
        {1, kAllLayouts, EntryFunction<sh::CreateDevice, CreateDevice>(), "CreateDevice"},
        {2, kAllLayouts, EntryFunction<sh::CloseAdapter, CloseAdapter>(), "CloseAdapter"},
        {3, kAllLayouts, EntryFunction<sh::GetSupportedVersions, GetSupportedVersions>(), "GetSupportedVersions"},
        {4, kAllLayouts, EntryFunction<sh::GetCaps, GetCaps>(), "GetCaps"},
        {5, kAllLayouts, EntryFunction<sh::GetOptionalDdiTables, GetOptionalDdiTables>(), "GetOptionalDdiTables"},
        {6, kAllLayouts, EntryFunction<sh::FillDdiTable, ddi::FillDdiTable>(), "FillDdiTable"},
        // Every failure of a device's destruction is swallowed.
        {7, kAllLayouts, EntryFunction<sh::DestroyDevice, &VANTO::DestroyDevice, ddi::kSilent>(), "DestroyDevice"},
    };
    static const TableCatalogue catalogue = MakeCatalogue("adapter functions", rows, SameCount(8));
    return catalogue;
}

void FillAdapterFunctionTable(const platform::ddi::D3D12DDIARG_OPENADAPTER& args, Adapter& adapter)
{
    std::vector<ddi::DdiFunction> functions = ddi::TableEntries(ddi::AdapterFunctionCatalogue(), Layout::I0050B5C);
    static_assert(sizeof(platform::ddi::D3D12DDI_ADAPTERFUNCS) == 8 * sizeof(ddi::DdiFunction));
    std::memcpy(args.pAdapterFuncs, functions.data(), sizeof(platform::ddi::D3D12DDI_ADAPTERFUNCS));

    ddi::FillLayout(ddi::DirectCommandListCatalogue(), Layout::I0046, adapter.CommandListTable().data(),
                    Adapter::kCommandListTableEntries);
    ddi::FillLayout(ddi::DeviceCoreCatalogue(), Layout::I0014, adapter.InternalDeviceCoreTable().data(),
                    Adapter::kInternalDeviceCoreEntries);

    auto* entry = static_cast<AdapterEntry*>(args.hAdapter.pDrvPrivate);
    RequireArgument(entry != nullptr && entry->adapter != nullptr);
    AdapterDdiTables& tables = entry->adapter->DdiTables();
    ++tables.videoOpenCount;
    tables.videoAdapterFunctions[AdapterDdiTables::kVideoCapsEntry] =
        reinterpret_cast<ddi::DdiFunction>(&VideoCapsFirstStage);

    std::uint32_t bits = adapter.Record().U32(RecordField::InterfaceBits);
    for (const OwnTableLayout& own : kOwnTableLayouts) {
        if (bits & own.bit) {
            ddi::FillLayout(ddi::DeviceCoreCatalogue(), own.layout, tables.deviceCore.data(),
                            AdapterDdiTables::kDeviceCoreEntries);
            tables.deviceCoreByVersion[own.index] = tables.deviceCore.data();
            break;
        }
    }
    for (unsigned index : kHandleAccessorEntries) {
        tables.deviceCoreByVersion[index] = reinterpret_cast<void*>(&ddi::HandleAccessor);
    }

    InPlaceDeviceParts& inPlace = adapter.InPlaceParts();
    if (inPlace.antiAliasing || inPlace.sharpening) {
        inPlace.savedFillEntry = reinterpret_cast<ddi::DdiFunction>(args.pAdapterFuncs->pfnFillDdiTable);
    }
}

void ReleaseAdapters(AdapterEntry* entries, unsigned count)
{
    for (unsigned i = count; i-- > 0;) {
        Adapter* adapter = entries[i].adapter;
        RequireArgument(adapter != nullptr && adapter->Entry() != nullptr);
        Adapter& owner = *adapter->Entry()->adapter;  // reached through its back pointer
        ReleaseVideoDll(owner);
        DestroyAdapter(owner);
        entries[i].adapter = nullptr;
    }
}

}  // namespace VANTO
