// The device's bridge to the maker's performance-metrics libraries. LoadMetricsLibrary builds it at
// device creation and never fails the device; without the libraries it stays inactive.
#pragma once

#include "core/Core.h"
#include "diagnostics/MetricsInterface.h"
#include "platform/ddi/DdiTypes.h"

#include <cstdint>
#include <vector>

namespace VANTO {

class Device;

struct MetricsBridge {
    // The library's hooks: {context, driver handle} records, and the list type for a command list.
    using DeviceDestroyedCallback = void(VANTO_STDCALL*)(const std::uint32_t* record);
    using CommandListCreatedCallback = void(VANTO_STDCALL*)(const std::uint32_t* record, std::uint32_t listType);
    using ContextDeleteCallback = void(VANTO_STDCALL*)(std::uint32_t context);
    // Makes a configuration the one the next submission is measured with; 0 on success.
    using ActivateConfigurationCallback = HRESULT(VANTO_STDCALL*)(std::uint32_t configuration, std::uint32_t* out);

    std::uint32_t active = 0;    // 1 once the library is loaded and opened
    std::uint32_t open = 0;      // set by OpenMetricsContext
    std::uint32_t contextValue = 0;
    // The library's entries, filled when it is opened.
    metrics::ReportSizeEntry reportSizeQuery = nullptr;
    metrics::CreateQueryEntry createQuery = nullptr;
    metrics::ReleaseQueryEntry releaseQuery = nullptr;
    metrics::QueryDataEntry queryData = nullptr;
    metrics::CreateObjectEntry createObject = nullptr;
    metrics::DestroyObjectEntry destroyObject = nullptr;
    std::uint32_t libraryContext = 0;
    std::vector<std::uint32_t> objects;   // made by CreateMetricsObject, in creation order
    DeviceDestroyedCallback deviceDestroyed = nullptr;
    CommandListCreatedCallback commandListCreated = nullptr;
    DeviceDestroyedCallback commandQueueCreated = nullptr;    // {context, queue handle}
    DeviceDestroyedCallback commandListDestroyed = nullptr;   // {context, list handle}
    ContextDeleteCallback contextDelete = nullptr;
    std::uint32_t parameters[3] = {};   // parameters 1, 2 and 4
    // The configurations the library registered, and its activation callback.
    std::vector<std::uint32_t> configurations;
    ActivateConfigurationCallback activateConfiguration = nullptr;

    // Device teardown: the object list goes and the library's context is deleted.
    void ClearAndDeleteContext();
};

// Loads "ztdml32.dll" and "ztdmd32.dll" and opens the metrics interface for the device, handing the
// library the driver's callback entries. The metrics code comes with the diagnostics; until then the
// bridge stays inactive.
void LoadMetricsLibrary(MetricsBridge& bridge, Device& device, platform::ddi::D3D12DDI_HDEVICE driverDevice);

// The driver's callback entries of the interface record (entry/MetricsCallbacks.cpp).
const metrics::CallbackEntries& MetricsCallbackEntries();

}  // namespace VANTO
