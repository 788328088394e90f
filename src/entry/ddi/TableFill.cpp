#include "entry/ddi/TableFill.h"

#include "core/Exception.h"
#include "entry/Adapter.h"
#include "platform/ddi/DeviceShapes.h"
#include "platform/kernel/StructuredException.h"

#include <algorithm>

namespace VANTO::ddi {

namespace {

namespace TableType = platform::ddi::TableType;

constexpr std::uint32_t kVideoTableTypes[] = {4, 11, 12, 13, 14, 15, 16, 17, 21, 22};
constexpr std::uint32_t kFirstVideoInterface = 0xC001E;

// Checks pass before anything is written.
void Write(const TableCatalogue& catalogue, Layout layout, void* table, std::uint32_t size)
{
    std::vector<DdiFunction> entries = TableEntries(catalogue, layout);
    RequireArgument(size == entries.size() * sizeof(DdiFunction));
    std::copy(entries.begin(), entries.end(), static_cast<DdiFunction*>(table));
}

Layout NegotiatedLayout(const Adapter& adapter)
{
    std::optional<Layout> layout = LayoutOf(adapter.InterfaceVersion());
    RequireArgument(layout.has_value());
    return *layout;
}

// Version-independent tables are given once, for every layout.
constexpr Layout kAnyLayout = Layout::I0050B5C;

void FillDeviceCore(Adapter& adapter, void* table, std::uint32_t size, std::uint32_t, platform::ddi::D3D12DDI_HRTTABLE)
{
    Write(DeviceCoreCatalogue(), NegotiatedLayout(adapter), table, size);
}

void FillCommandList(Adapter& adapter, void* table, std::uint32_t size, std::uint32_t variant,
                     platform::ddi::D3D12DDI_HRTTABLE runtimeTable)
{
    RequireArgument(variant == platform::ddi::CommandListVariant::Direct ||
            variant == platform::ddi::CommandListVariant::Bundle);
    bool bundle = variant == platform::ddi::CommandListVariant::Bundle;
    const TableCatalogue& catalogue = bundle ? BundleCommandListCatalogue() : DirectCommandListCatalogue();
    Write(catalogue, NegotiatedLayout(adapter), table, size);
    adapter.SetCommandListTableHandle(variant, runtimeTable);
}

template <const TableCatalogue& (*Catalogue)()>
void FillFixed(Adapter&, void* table, std::uint32_t size, std::uint32_t, platform::ddi::D3D12DDI_HRTTABLE)
{
    Write(Catalogue(), kAnyLayout, table, size);
}

// Type 8 comes in a three-entry and a four-entry form.
void FillExtendedFeatures(Adapter&, void* table, std::uint32_t size, std::uint32_t, platform::ddi::D3D12DDI_HRTTABLE)
{
    std::vector<DdiFunction> entries = TableEntries(ExtendedFeaturesCatalogue(), kAnyLayout);
    RequireArgument(size == 3 * sizeof(DdiFunction) || size == entries.size() * sizeof(DdiFunction));
    std::copy_n(entries.begin(), size / sizeof(DdiFunction), static_cast<DdiFunction*>(table));
}

struct OwnTable {
    std::uint32_t type;
    void (*fill)(Adapter&, void*, std::uint32_t, std::uint32_t, platform::ddi::D3D12DDI_HRTTABLE);
};

constexpr OwnTable kOwnTables[] = {
    {TableType::DeviceCore, FillDeviceCore},
    {TableType::CommandList, FillCommandList},
    {TableType::CommandQueue, FillFixed<CommandQueueCatalogue>},
    {TableType::Dxgi, FillFixed<DxgiCatalogue>},
    {TableType::ExtendedFeatures, FillExtendedFeatures},
    {TableType::Type9, FillFixed<Type9Catalogue>},
    {TableType::Type20, FillFixed<Type20Catalogue>},
};

// The video DLL's answer for a video table; none when the driver fills (or refuses) it itself.
std::optional<HRESULT> OfferToVideoDll(Adapter& adapter, std::uint32_t type, void* table, std::uint32_t size,
                                        std::uint32_t variant, platform::ddi::D3D12DDI_HRTTABLE runtimeTable)
{
    if (!IsVideoTableType(type) || InterfaceOf(adapter.InterfaceVersion()) < kFirstVideoInterface) {
        return std::nullopt;
    }
    // Record byte 696 bit 0: the video DLL is not used, and its tables stay as the runtime passed them.
    if (adapter.Record().U8(RecordField::NoVideoByte) & 1) {
        return S_OK;
    }
    OpenVideoDll(adapter.Entry());
    auto fill = reinterpret_cast<platform::ddi::Pfn<platform::ddi::shape::FillDdiTable>>(
        adapter.DdiTables().videoAdapterFunctions[AdapterDdiTables::kVideoFillEntry]);
    if (fill == nullptr) {
        return S_OK;
    }
    HRESULT hr = E_FAIL;
    platform::RunGuarded(platform::FaultMode::Fail, [&] {
        hr = fill(platform::ddi::D3D12DDI_HADAPTER{adapter.Entry()}, type, table, size, variant, runtimeTable);
    });
    return hr == S_OK ? std::optional<HRESULT>(S_OK) : std::nullopt;
}

}  // namespace

bool IsVideoTableType(std::uint32_t type)
{
    return std::find(std::begin(kVideoTableTypes), std::end(kVideoTableTypes), type) != std::end(kVideoTableTypes);
}

HRESULT FillDdiTable(Adapter& adapter, std::uint32_t type, void* table, std::uint32_t size, std::uint32_t variant,
                     platform::ddi::D3D12DDI_HRTTABLE runtimeTable)
{
    RequireArgument(table != nullptr);
    if (std::optional<HRESULT> video = OfferToVideoDll(adapter, type, table, size, variant, runtimeTable)) {
        return *video;
    }
    for (const OwnTable& own : kOwnTables) {
        if (own.type == type) {
            own.fill(adapter, table, size, variant, runtimeTable);
            return S_OK;
        }
    }
    Throw(E_INVALIDARG);
}

void FillLayout(const TableCatalogue& catalogue, Layout layout, DdiFunction* out, unsigned capacity)
{
    std::vector<DdiFunction> entries = TableEntries(catalogue, layout);
    std::fill_n(out, capacity, nullptr);
    std::copy_n(entries.begin(), std::min<std::size_t>(entries.size(), capacity), out);
}

}  // namespace VANTO::ddi
