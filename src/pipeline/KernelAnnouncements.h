// The announcements of a pipeline's placed kernels to the instrumentation tool, one record per kernel,
// sent only while the tool has registered its notification operation.
#pragma once

#include <cstdint>

namespace VANTO {

class PipelineState;
struct CompiledKernelInfo;
struct KernelNotification;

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

// The compute kernel: width from the walker's SIMD-size field, the compiled kernel's five words.
void AnnounceComputeKernel(PipelineState& pipeline);

}  // namespace VANTO
