// Small calls the device makes into the metrics library and the kernel-mode driver.
#pragma once

#include "core/Core.h"
#include "diagnostics/MetricsBridge.h"

#include <cstdint>

namespace VANTO {

struct CallbackReference;

// Once the library's session opened on the device (device callback 0), the function it registered for
// the event is called with {library session value, handle}: notification slot 2 for a created queue,
// slot 4 for a destroyed list. The device-destroyed and list-created hooks have no registration and
// stay null. A function that faults is reported as one device error (E_FAIL) and changes nothing else.
void NotifyMetricsDeviceDestroyed(const MetricsBridge& bridge, const void* driverDevice);
void NotifyMetricsCommandListCreated(const MetricsBridge& bridge, const void* commandList, std::uint32_t listType);
void NotifyMetricsCommandQueueCreated(const MetricsBridge& bridge, const void* commandQueue);
void NotifyMetricsCommandListDestroyed(const MetricsBridge& bridge, const void* commandList);

// pfnEscapeCb with `handle` and {runtime device, flags 0, data, size, context 0}; the callback's
// result. E_FAIL when the table has no escape callback.
HRESULT SendKernelEscape(const CallbackReference& kernel, const void* handle, void* data, std::uint32_t size);

}  // namespace VANTO
