#include "diagnostics/KernelNotification.h"

#include "diagnostics/InstrumentationBridge.h"

namespace VANTO {

const char kKernelNotificationTable[] = "";

std::uint32_t SimdWidthFromWalkerCode(std::uint32_t code)
{
    static constexpr std::uint32_t kWidths[4] = {8, 16, 32, 0};
    return kWidths[code & 3];
}

void NotifyKernelCallback(const InstrumentationBridge& bridge, Device* device, const KernelNotification& record)
{
    const InstrumentationBridge::KernelNotifyHook hook = bridge.KernelNotifyOperation();
    if (hook == nullptr) {
        return;
    }
    KernelNotification sent = record;
    sent.constantTable = kKernelNotificationTable;
    hook(device, &sent);
}

}  // namespace VANTO
