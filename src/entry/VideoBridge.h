// The bridge to the maker's video DLL "ztd12dxva32.dll". The driver and the video DLL share every
// device and device child: each DDI the driver serves gives the video DLL's entry of the same slot its
// turn. The DLL is loaded on the first request for a video table and released with its last adapter.
#pragma once

#include "core/Core.h"
#include "platform/ddi/DdiTypes.h"
#include "platform/kernel/Module.h"

#include <cstdint>
#include <vector>

namespace VANTO {

class Adapter;
class Device;
struct AdapterEntry;

// The tables the adapter keeps for its own DDI and the video DLL's.
struct AdapterDdiTables {
    static constexpr unsigned kDeviceCoreEntries = 122;
    static constexpr unsigned kVideoAdapterEntries = 9;
    static constexpr unsigned kTablesByVersion = 9;
    static constexpr unsigned kExtendedFeatureEntries = 4;

    // Entry 4 of the video adapter table: the first stage of every capability query.
    static constexpr unsigned kVideoCapsEntry = 4;
    // Entry 6: the video DLL's table fill.
    static constexpr unsigned kVideoFillEntry = 6;

    std::vector<platform::ddi::DdiFunction> deviceCore = std::vector<platform::ddi::DdiFunction>(kDeviceCoreEntries);
    std::vector<platform::ddi::DdiFunction> videoDeviceCore =
        std::vector<platform::ddi::DdiFunction>(kDeviceCoreEntries);
    // The video DLL's direct command-list table; the metacommands call one of its entries.
    static constexpr unsigned kCommandListEntries = 68;
    std::vector<platform::ddi::DdiFunction> videoCommandList =
        std::vector<platform::ddi::DdiFunction>(kCommandListEntries);
    platform::ModuleHandle videoModule = nullptr;
    std::vector<platform::ddi::DdiFunction> videoAdapterFunctions =
        std::vector<platform::ddi::DdiFunction>(kVideoAdapterEntries);
    // Entries 1 and 2: the handle accessor; 3 to 8: the device-core table of the layout a feature bit allows.
    std::vector<void*> deviceCoreByVersion = std::vector<void*>(kTablesByVersion);
    std::vector<platform::ddi::DdiFunction> secondaryExtendedFeatures =
        std::vector<platform::ddi::DdiFunction>(kExtendedFeatureEntries);
    std::int32_t videoOpenCount = 0;
};

// "_OpenDxva12@12": the video adapter table and the negotiated version (low word first).
using PfnOpenDxva12 = HRESULT(VANTO_STDCALL*)(platform::ddi::DdiFunction* adapterFunctions, std::uint64_t version);

inline constexpr const char* kVideoLibraryName = "ztd12dxva32.dll";
inline constexpr const char* kVideoOpenEntry = "_OpenDxva12@12";

// Loads and opens the video DLL once (under one process-wide lock); S_OK when it is loaded already.
// A failure is returned (and counts the adapter's video opening off again); callers do not rely on it.
HRESULT OpenVideoDll(AdapterEntry* entry) noexcept;

// The video DLL's command-list entry of a slot, or null.
platform::ddi::DdiFunction VideoCommandListEntry(const Device& device, unsigned slot) noexcept;

// At adapter close: one opening less; the last one clears the video tables and frees the DLL.
void ReleaseVideoDll(Adapter& adapter) noexcept;

// The first stage of the capability query that the video device part installs in entry 4 of the
// video adapter table (until the video DLL replaces it).
HRESULT VANTO_STDCALL VideoCapsFirstStage(platform::ddi::D3D12DDI_HADAPTER adapter, const void* args);

}  // namespace VANTO
