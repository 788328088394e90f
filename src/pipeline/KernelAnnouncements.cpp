#include "pipeline/KernelAnnouncements.h"

#include "diagnostics/InstrumentationBridge.h"
#include "diagnostics/KernelNotification.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/ComputeCompileBlock.h"
#include "pipeline/PipelineState.h"
#include "pipeline/RecordBytes.h"

namespace VANTO {

namespace {

// Where a compiled kernel keeps the five words the tool gets, passed through unread.
constexpr std::uint32_t kInstrumentationWords[5] = {52, 56, 68, 76, 80};
constexpr unsigned kWalkerSimdWord = 4;

const InstrumentationBridge& BridgeOf(const PipelineState& pipeline)
{
    return pipeline.device->GetAdapter().Instrumentation();
}

}  // namespace

KernelNotification MakeKernelNotification(const PipelineState& pipeline, std::uint32_t stageKind, std::uint32_t simdWidth,
                                          const void* code, std::uint32_t codeSize, std::uint32_t slot)
{
    KernelNotification record;
    record.stageKind = stageKind;
    record.simdWidth = simdWidth;
    record.codeAddress = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(code));
    record.codeSize = codeSize;
    record.kernelId = pipeline.pipelineId << 4 | slot;
    record.pipelineId = pipeline.pipelineId;
    return record;
}

void AnnounceComputeKernel(PipelineState& pipeline)
{
    const InstrumentationBridge& bridge = BridgeOf(pipeline);
    if (bridge.KernelNotifyOperation() == nullptr || pipeline.computeBlock == nullptr) {
        return;
    }
    const CompiledKernelInfo& kernel = pipeline.computeBlock->Kernel();
    if (kernel.kernelCode == nullptr) {
        return;
    }
    const std::uint32_t width = SimdWidthFromWalkerCode(pipeline.computeBlock->walker[kWalkerSimdWord] >> 30);
    KernelNotification record = MakeKernelNotification(pipeline, announced_stage::kCompute, width, kernel.kernelCode,
                                                       kernel.kernelSize, kernel_slot::kCompute);
    std::uint32_t* words[5] = {&record.word1, &record.word2, &record.word3, &record.word4, &record.word5};
    for (unsigned i = 0; i < 5; ++i) {
        *words[i] = ReadAt<std::uint32_t>(&kernel, kInstrumentationWords[i]);
    }
    NotifyKernelCallback(bridge, pipeline.device, record);
}

}  // namespace VANTO
