/*
 * Passes records of placed kernels to the hook the bridge offers, and does nothing when there is
 * none. The overload taking separate words builds a metacommand kernel's record and forwards it to
 * the overload taking a finished record, which makes the call.
 */
#include "diagnostics/KernelNotification.h"

#include "diagnostics/InstrumentationBridge.h"

namespace VANTO {

const char kKernelNotificationTable[] = "";

std::uint32_t SimdWidthFromWalkerCode(std::uint32_t code)
{
    static constexpr std::uint32_t kWidths[4] = {8, 16, 32, 0};
    // The mask keeps the index within the four widths.
    return kWidths[code & 3];
}

void NotifyKernelCallback(const InstrumentationBridge& bridge, Device* device, const KernelNotification& record)
{
    const InstrumentationBridge::KernelNotifyHook hook = bridge.KernelNotifyOperation();
    if (hook == nullptr) {
        return;
    }
    // The caller's record is const, so the table pointer is set in a copy that lives only for the
    // call.
    KernelNotification sent = record;
    sent.constantTable = kKernelNotificationTable;
    hook(device, &sent);
}

void NotifyKernelCallback(const InstrumentationBridge& bridge, Device* device, std::uint32_t kernelIdLow,
                          std::uint32_t kernelIdHigh, std::uint32_t word1, std::uint32_t word2, std::uint32_t simdCode,
                          std::uint32_t codeAddress, std::uint32_t codeSize, std::uint32_t word3, std::uint32_t word4,
                          std::uint32_t word5)
{
    // Checked early to avoid building a record nobody receives; the other overload fetches the
    // hook again.
    if (bridge.KernelNotifyOperation() == nullptr) {
        return;
    }
    constexpr std::uint32_t kComputeKernel = 5;
    constexpr std::uint64_t kMetaCommandSlot = 8;
    const std::uint64_t id = (std::uint64_t{kernelIdHigh} << 32) | kernelIdLow;
    KernelNotification record;
    record.stageKind = kComputeKernel;
    record.simdWidth = SimdWidthFromWalkerCode(simdCode);
    record.codeAddress = codeAddress;
    record.codeSize = codeSize;
    record.word1 = word1;
    record.word2 = word2;
    // With id 3 this is 3 * 16 + 8 = 56, slot 8 in the low four bits.
    record.kernelId = id * 16 + kMetaCommandSlot;
    record.pipelineId = id;
    record.word3 = word3;
    record.word4 = word4;
    record.word5 = word5;
    NotifyKernelCallback(bridge, device, record);
}

}  // namespace VANTO
