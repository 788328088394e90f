// The device's bridge to the maker's two performance-metrics libraries: "ztdml32.dll" writes the GPU
// commands of counter operations, "ztdmd32.dll" drives the session and calls back into the driver.
// LoadMetricsLibrary builds it at device creation and never fails the device; without the libraries it
// stays off and no callback is reachable.
#pragma once

#include "core/Core.h"
#include "diagnostics/MetricsHandleList.h"
#include "diagnostics/MetricsInterface.h"
#include "platform/ddi/DdiTypes.h"

#include <array>
#include <cstdint>

namespace VANTO {

class Device;

struct MetricsBridge {
    // Hooks with no registration: they stay null and are never called.
    using DeviceDestroyedCallback = void(VANTO_STDCALL*)(const std::uint32_t* record);
    using CommandListCreatedCallback = void(VANTO_STDCALL*)(const std::uint32_t* record, std::uint32_t listType);

    Device* device = nullptr;
    std::uint32_t handleValue = 0;    // the runtime's handle memory of the device, as the libraries see it
    std::uint32_t contextValue = 0;   // the library session value, from device callback 0
    std::uint32_t open = 0;           // set by device callback 0; every callback but override needs it
    std::uint32_t active = 0;         // set once the session library opened; callback 0 needs it
    metrics::ContextCreateFn contextCreate = nullptr;
    metrics::ContextDeleteFn contextDelete = nullptr;
    metrics::LibraryTable library;
    std::array<void*, metrics::kClientCallbacks> clientCallbacks{};
    std::uint32_t libraryContext = 0;   // the context handle, first word of every request
    MetricsHandleList handles;          // made by device callback 5, searched by every execution
    metrics::MetricsCallbackRecord record{};
    std::array<platform::ddi::DdiFunction, metrics::kDeviceCallbacks> deviceTable{};
    std::array<platform::ddi::DdiFunction, metrics::kListCallbacks> listTable{};
    std::array<platform::ddi::DdiFunction, metrics::kListCallbacks> bundleTable{};
    metrics::QueueTable queueTable{};   // its slots are notification kinds 1, 2 and 4
    DeviceDestroyedCallback deviceDestroyed = nullptr;
    CommandListCreatedCallback commandListCreated = nullptr;

    MetricsBridge() = default;
    MetricsBridge(const MetricsBridge&) = delete;
    MetricsBridge& operator=(const MetricsBridge&) = delete;

    // The queue-table slot of a notification kind: 0, 1, 2 for kinds 1, 2, 4; -1 for any other kind.
    static int SlotIndex(std::uint32_t kind);
    // A registered notification slot (kind 1, 2 or 4) as its function; null until registered.
    metrics::NotificationFn Slot(unsigned kind) const;
    // Device teardown: the handle list goes and the library's context is deleted.
    void ClearAndDeleteContext();
};

// Loads "ztdml32.dll", creates its context and, when that worked, fills the callback tables and opens
// "ztdmd32.dll" with them. The outcome shows only in `active`.
void LoadMetricsLibrary(MetricsBridge& bridge, Device& device, platform::ddi::D3D12DDI_HDEVICE driverDevice);
// The command library's steps: true when its context was created.
bool LoadMlLibrary(MetricsBridge& bridge);

// The driver's callback entries of the device table (entry/MetricsCallbacks.cpp).
const metrics::CallbackEntries& MetricsCallbackEntries();

}  // namespace VANTO
