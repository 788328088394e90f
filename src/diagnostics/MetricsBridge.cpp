#include "diagnostics/MetricsBridge.h"

namespace VANTO {

void MetricsBridge::ClearAndDeleteContext()
{
    objects.clear();
    if (contextDelete != nullptr) {
        contextDelete(libraryContext);
    }
}

// The interface record takes its first and third tables' driver entries from MetricsCallbackEntries().
void LoadMetricsLibrary(MetricsBridge&, Device&, platform::ddi::D3D12DDI_HDEVICE) {}

}  // namespace VANTO
