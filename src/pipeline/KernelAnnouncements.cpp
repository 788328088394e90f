/*
 * Tells an instrumentation tool about the kernels of a pipeline, one notification per kernel. The
 * graphics path takes code addresses from the stages' hardware state and code sizes from the
 * compile record, so both must describe the same compile; the compute path takes both from the
 * compute block's kernel. Both paths return early when no notify operation is present, and both
 * build their notification through the same helper, which ties a kernel to its pipeline by id.
 */
#include "pipeline/KernelAnnouncements.h"

#include "diagnostics/InstrumentationBridge.h"
#include "diagnostics/KernelNotification.h"
#include "entry/Adapter.h"
#include "entry/device/Device.h"
#include "pipeline/ComputeCompileBlock.h"
#include "pipeline/GraphicsCompileRecord.h"
#include "pipeline/StageHardwareState.h"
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

constexpr unsigned kDomainModeWord = 7;   // 3DSTATE_DS word 7 bits 4:3: the dispatch mode
constexpr std::uint32_t kDualPatch = 2;
constexpr std::uint32_t kStageWidth = 8;
constexpr std::uint32_t kDomainSecondWidth = 4;

void Announce(const InstrumentationBridge& bridge, const PipelineState& pipeline, std::uint32_t kind,
              std::uint32_t width, const CursorReservation& placed, std::uint32_t bytes, std::uint32_t slot)
{
    // Lets callers pass slots that may be empty: a zero width, an address that was never placed or
    // a zero size drops the notification, so the pixel loop needs no test of its own.
    if (width == 0 || placed.cpuAddress == nullptr || bytes == 0) {
        return;
    }
    NotifyKernelCallback(bridge, pipeline.device, MakeKernelNotification(pipeline, kind, width, placed.cpuAddress, bytes, slot));
}

}  // namespace

// Maps the enabled dispatch widths to the three kernel slots, where position matters and 0 marks
// an empty slot. Flags 7 give {8, 32, 16}, flags 3 give {8, 0, 16}, flags 6 give {0, 32, 16}, and
// flags 4 alone give {32, 0, 0}. With none of the three bits set, every slot is 0.
PixelSlotWidths PixelKernelSlotWidths(std::uint32_t flags)
{
    const bool w8 = (flags & 1) != 0, w16 = (flags & 2) != 0, w32 = (flags & 4) != 0;
    if (w8) {
        // 8 first, then 32 when set, then 16 when set.
        return {{8, w32 ? 32u : 0u, w16 ? 16u : 0u}};
    }
    if (w16 && w32) {
        return {{0, 32, 16}};
    }
    // At most one width is left here, and a lone kernel sits in slot 0 whatever its width.
    return {{w32 ? 32u : (w16 ? 16u : 0u), 0, 0}};
}

void AnnounceGraphicsKernels(PipelineState& pipeline, const GraphicsKernelSet& kernels)
{
    const InstrumentationBridge& bridge = BridgeOf(pipeline);
    if (bridge.KernelNotifyOperation() == nullptr || kernels.record == nullptr) {
        return;
    }
    GraphicsCompileRecord& record = *kernels.record;
    const std::uint32_t placed = record.placedStages;
    // A stage is announced only if its placed bit is set and the caller passed its state; either
    // one alone is not enough.
    const auto has = [placed](ShaderKind kind) { return (placed & StageBit(kind)) != 0; };
    const auto bytes = [&record](StageRecordKind kind, const StageRecordLayout& layout, unsigned slot) {
        return StageKernelBytes(layout, record.StageRecord(kind), slot);
    };
    namespace sl = stage_layout;
    if (has(ShaderKind::Vertex) && kernels.vertex != nullptr) {
        Announce(bridge, pipeline, announced_stage::kVertex, kStageWidth, kernels.vertex->kernel,
                 bytes(StageRecordKind::Vertex, sl::kVertex, 0), kernel_slot::kVertex);
    }
    if (has(ShaderKind::Geometry) && kernels.geometry != nullptr) {
        Announce(bridge, pipeline, announced_stage::kGeometry, kStageWidth, kernels.geometry->kernel,
                 bytes(StageRecordKind::Geometry, sl::kGeometry, 0), kernel_slot::kGeometry);
    }
    if (has(ShaderKind::Hull) && kernels.hull != nullptr) {
        Announce(bridge, pipeline, announced_stage::kHull, kStageWidth, kernels.hull->kernel,
                 bytes(StageRecordKind::Hull, sl::kHull, 0), kernel_slot::kHull);
    }
    if (has(ShaderKind::Domain) && kernels.domain != nullptr) {
        Announce(bridge, pipeline, announced_stage::kDomain, kStageWidth, kernels.domain->kernel,
                 bytes(StageRecordKind::Domain, sl::kDomain, 0), kernel_slot::kDomain);
        // The second domain kernel counts only in this mode. A word 7 of 0x10, for example, shifts
        // to 2 and matches, and the stage then gets a second notification with width 4 and its own
        // slot.
        if (((kernels.domain->ds[kDomainModeWord] >> 3) & 3) == kDualPatch) {
            Announce(bridge, pipeline, announced_stage::kDomain, kDomainSecondWidth, kernels.domain->secondKernel,
                     bytes(StageRecordKind::Domain, sl::kDomain, 1), kernel_slot::kDomainSecond);
        }
    }
    if (has(ShaderKind::Pixel) && kernels.pixel != nullptr) {
        const PixelSlotWidths widths = PixelKernelSlotWidths(kernels.pixel->dispatchWidths);
        // The slot index picks the width, the placed kernel and the byte count together, so the
        // order PixelKernelSlotWidths returns must match the order of the kernels array.
        for (unsigned slot = 0; slot < 3; ++slot) {
            Announce(bridge, pipeline, announced_stage::kPixel, widths.widths[slot], kernels.pixel->kernels[slot],
                     bytes(StageRecordKind::Pixel, sl::kPixel, slot), kernel_slot::kPixel + slot);
        }
    }
}

KernelNotification MakeKernelNotification(const PipelineState& pipeline, std::uint32_t stageKind, std::uint32_t simdWidth,
                                          const void* code, std::uint32_t codeSize, std::uint32_t slot)
{
    KernelNotification record;
    record.stageKind = stageKind;
    record.simdWidth = simdWidth;
    record.codeAddress = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(code));
    record.codeSize = codeSize;
    // The shift binds before the OR, so the slot takes the low four bits and must stay below 16 to
    // keep ids distinct. Pipeline 5 with slot 3 gives 83.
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
    // The shift drops the low thirty bits of the walker word, leaving the width code that the
    // helper turns into a SIMD width.
    const std::uint32_t width = SimdWidthFromWalkerCode(pipeline.computeBlock->walker[kWalkerSimdWord] >> 30);
    KernelNotification record = MakeKernelNotification(pipeline, announced_stage::kCompute, width, kernel.kernelCode,
                                                       kernel.kernelSize, kernel_slot::kCompute);
    // The source offsets are not contiguous, so each word is copied singly, in an order that must
    // match kInstrumentationWords: word1 comes from byte 52, word5 from byte 80. Graphics
    // notifications do not set these words.
    std::uint32_t* words[5] = {&record.word1, &record.word2, &record.word3, &record.word4, &record.word5};
    for (unsigned i = 0; i < 5; ++i) {
        *words[i] = ReadAt<std::uint32_t>(&kernel, kInstrumentationWords[i]);
    }
    NotifyKernelCallback(bridge, pipeline.device, record);
}

}  // namespace VANTO
