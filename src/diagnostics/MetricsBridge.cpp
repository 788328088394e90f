#include "diagnostics/MetricsBridge.h"

namespace VANTO {

void MetricsBridge::ClearAndDeleteContext()
{
    objects.clear();
    if (contextDelete != nullptr) {
        contextDelete(libraryContext);
    }
}

void LoadMetricsLibrary(MetricsBridge&, Device&, platform::ddi::D3D12DDI_HDEVICE) {}

}  // namespace VANTO
