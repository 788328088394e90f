// Stand-in for the maker's video DLL "ztd12dxva32.dll". Opening it installs its table fill, which
// serves the video table types with empty tables and gives the device-core table no entries, so
// every device DDI runs on the driver alone. It counts its openings for the tests.
#include "core/Core.h"
#include "platform/ddi/DeviceShapes.h"

#include <atomic>
#include <cstring>

namespace {

namespace ddi = platform::ddi;

std::atomic<int> openings{0};

constexpr std::uint32_t kVideoTableTypes[] = {4, 11, 12, 13, 14, 15, 16, 17, 21, 22};
constexpr unsigned kFillEntry = 6;

VANTO::HRESULT VANTO_STDCALL FillVideoTable(ddi::D3D12DDI_HADAPTER, std::uint32_t type, void* table,
                                            std::uint32_t size, std::uint32_t, ddi::D3D12DDI_HRTTABLE)
{
    if (type == ddi::TableType::DeviceCore) {
        return VANTO::S_OK;
    }
    for (std::uint32_t video : kVideoTableTypes) {
        if (video == type) {
            std::memset(table, 0, size);
            return VANTO::S_OK;
        }
    }
    return VANTO::E_INVALIDARG;
}

}  // namespace

// The video adapter table and the negotiated version: "_OpenDxva12@12".
VANTO_EXPORT VANTO::HRESULT VANTO_STDCALL OpenDxva12(ddi::DdiFunction* adapterFunctions, std::uint64_t)
{
    ++openings;
    adapterFunctions[kFillEntry] = reinterpret_cast<ddi::DdiFunction>(&FillVideoTable);
    return VANTO::S_OK;
}

VANTO_EXPORT int VideoStandInOpenings() { return openings.load(); }
