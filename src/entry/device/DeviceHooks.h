// Small calls the device makes into the metrics library and the kernel-mode driver.
#pragma once

#include "core/Core.h"
#include "diagnostics/MetricsBridge.h"

#include <cstdint>

namespace VANTO {

struct CallbackReference;

// When the bridge is active and the library gave a device-destroyed hook: {context, driver device}.
void NotifyMetricsDeviceDestroyed(const MetricsBridge& bridge, const void* driverDevice);
// When the bridge is active and the library gave a command-list hook: {context, list handle}, type.
void NotifyMetricsCommandListCreated(const MetricsBridge& bridge, const void* commandList, std::uint32_t listType);

// pfnEscapeCb with `handle` and {runtime device, flags 0, data, size, context 0}; the callback's
// result. E_FAIL when the table has no escape callback.
HRESULT SendKernelEscape(const CallbackReference& kernel, const void* handle, void* data, std::uint32_t size);

}  // namespace VANTO
