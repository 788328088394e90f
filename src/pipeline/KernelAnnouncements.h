// The announcements of a pipeline's placed kernels to the instrumentation tool, one record per kernel,
// sent only while the tool has registered its notification operation.
#pragma once

#include <cstdint>

namespace VANTO {

class PipelineState;
struct CompiledKernelInfo;
struct DomainStageState;
struct GeometryStageState;
struct GraphicsCompileRecord;
struct HullStageState;
struct KernelNotification;
struct PixelStageState;
struct VertexStageState;

// What the graphics announcements read: the compile record (its placed-stage set and stage records)
// and the stages' hardware state with their placed kernels.
struct GraphicsKernelSet {
    GraphicsCompileRecord* record = nullptr;
    const VertexStageState* vertex = nullptr;
    const HullStageState* hull = nullptr;
    const DomainStageState* domain = nullptr;
    const GeometryStageState* geometry = nullptr;
    const PixelStageState* pixel = nullptr;
};

// Kernel-id slots, (pipeline id << 4) | slot.
namespace kernel_slot {
inline constexpr std::uint32_t kVertex = 0;
inline constexpr std::uint32_t kGeometry = 1;
inline constexpr std::uint32_t kHull = 2;
inline constexpr std::uint32_t kDomain = 3;
inline constexpr std::uint32_t kDomainSecond = 4;
inline constexpr std::uint32_t kPixel = 5;   // 5, 6, 7 by kernel start pointer
inline constexpr std::uint32_t kCompute = 8;
}  // namespace kernel_slot

// The tool's stage kinds.
namespace announced_stage {
inline constexpr std::uint32_t kHull = 1;
inline constexpr std::uint32_t kDomain = 2;
inline constexpr std::uint32_t kVertex = 3;
inline constexpr std::uint32_t kPixel = 4;
inline constexpr std::uint32_t kCompute = 5;
inline constexpr std::uint32_t kGeometry = 6;
}  // namespace announced_stage

// The record of one kernel: kind, width, code, ids; the five instrumentation words are the caller's.
KernelNotification MakeKernelNotification(const PipelineState& pipeline, std::uint32_t stageKind, std::uint32_t simdWidth,
                                          const void* code, std::uint32_t codeSize, std::uint32_t slot);

// The pixel stage's kernel slots in the order of its kernel start pointers: the dispatch width each
// holds (0: none), by the dispatch flags (bit 0: 8, bit 1: 16, bit 2: 32 wide).
struct PixelSlotWidths {
    std::uint32_t widths[3];
};
PixelSlotWidths PixelKernelSlotWidths(std::uint32_t dispatchFlags);

// The graphics kernels, in the order vertex, geometry, hull, domain (twice in dispatch mode 2),
// pixel (once per compiled width), each stage only when it is in the placed-stage set.
void AnnounceGraphicsKernels(PipelineState& pipeline, const GraphicsKernelSet& kernels);

// The compute kernel: width from the walker's SIMD-size field, the compiled kernel's five words.
void AnnounceComputeKernel(PipelineState& pipeline);

}  // namespace VANTO
