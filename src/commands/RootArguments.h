// Root arguments and descriptor heaps on a command list. The root-argument DDIs only write into the
// list's CPU copy of the bound root signature's argument block, one for graphics and one for compute,
// and mark it dirty; the next draw or dispatch consumes it. A graphics block that written packets
// point at is never written again: the next write takes a copy. SetDescriptorHeaps writes its
// state-base-address packet at once.
//
// A root write names its parameter by index: without a bound root signature of its kind, with an
// index at or above the parameter count, or with constants past the parameter's bytes it is refused
// (E_INVALIDARG) and nothing is written.
#pragma once

#include "commands/CommandListFwd.h"
#include "commands/ReservedSpace.h"
#include "platform/ddi/DdiHandles.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace VANTO {

class DescriptorHeap;
class RootSignature;

inline constexpr unsigned kDescriptorHeapTypes = 4;

// The key a graphics table value is kept under for root remapping: code 1 with the root signature's
// hash, or code v + 1 with the identifier of the pipeline's program for visibility v (1 vertex, 2 hull,
// 3 domain, 4 geometry, 5 pixel). Ordered by code, then identifier.
using RootRemapKey = std::pair<std::uint32_t, std::uint64_t>;
using RootRemap = std::map<std::uint32_t, std::map<RootRemapKey, std::uint64_t>>;

class PipelineState;

// The key of the root signature, and the key of the pipeline's program for the parameter's visibility
// (none when the visibility names no stage or the pipeline has no program for it).
RootRemapKey RootSignatureRemapKey(const RootSignature& rootSignature);
std::optional<RootRemapKey> ProgramRemapKey(const RootSignature& rootSignature, std::uint32_t index,
                                            const PipelineState* pipeline);

struct RootArgumentState {
    RootSignature* graphicsRootSignature = nullptr;
    std::optional<ReservedSpace> graphicsBlock;   // 32-byte aligned, in the binding-state buffer
    RootSignature* computeRootSignature = nullptr;
    std::optional<ReservedSpace> computeBlock;    // CPU copy only, in the root-argument buffer

    // By heap type: 0 CBV/SRV/UAV, 1 sampler, 2 RTV, 3 DSV.
    std::array<DescriptorHeap*, kDescriptorHeapTypes> boundHeaps{};
    // The last SetDescriptorHeaps: its count and first two handles, to skip repeats.
    std::uint32_t heapMemoCount = 0;
    std::array<platform::ddi::D3D12DDI_HDESCRIPTORHEAP, 2> heapMemo{};

    RootRemap rootRemap;
};

// Slots 31 and 32: binding another root signature resets its block; binding the same one keeps it.
void DdiSetComputeRootSignature(CommandListRyl9& list, platform::ddi::D3D12DDI_HROOTSIGNATURE rootSignature);
void DdiSetGraphicsRootSignature(CommandListRyl9& list, platform::ddi::D3D12DDI_HROOTSIGNATURE rootSignature);
// Slots 33-38.
void DdiSetComputeRootDescriptorTable(CommandListRyl9& list, std::uint32_t index,
                                      platform::ddi::D3D12DDI_GPU_DESCRIPTOR_HANDLE base);
void DdiSetGraphicsRootDescriptorTable(CommandListRyl9& list, std::uint32_t index,
                                       platform::ddi::D3D12DDI_GPU_DESCRIPTOR_HANDLE base);
void DdiSetComputeRoot32BitConstant(CommandListRyl9& list, std::uint32_t index, std::uint32_t value,
                                    std::uint32_t destOffset);
void DdiSetGraphicsRoot32BitConstant(CommandListRyl9& list, std::uint32_t index, std::uint32_t value,
                                     std::uint32_t destOffset);
void DdiSetComputeRoot32BitConstants(CommandListRyl9& list, std::uint32_t index, std::uint32_t count,
                                     const void* values, std::uint32_t destOffset);
void DdiSetGraphicsRoot32BitConstants(CommandListRyl9& list, std::uint32_t index, std::uint32_t count,
                                      const void* values, std::uint32_t destOffset);
// One compute body serves slots 39, 41 and 43, one graphics body 40, 42 and 44.
void DdiSetComputeRootBufferView(CommandListRyl9& list, std::uint32_t index, std::uint64_t location);
void DdiSetGraphicsRootBufferView(CommandListRyl9& list, std::uint32_t index, std::uint64_t location);
// Slot 50: fresh zeroed blocks for the root signatures that are bound.
void DdiClearRootArguments(CommandListRyl9& list);
// Slot 30.
void DdiSetDescriptorHeaps(CommandListRyl9& list, std::uint32_t count,
                           const platform::ddi::D3D12DDI_HDESCRIPTORHEAP* heaps);

// The graphics block, replaced first by a copy when written packets point at it.
ReservedSpace GetWritableGraphicsRootArguments(CommandListRyl9& list, const RootSignature& rootSignature);
// A fresh zeroed block of the root signature's size, dirty.
void ResetGraphicsRootArguments(CommandListRyl9& list, const RootSignature& rootSignature);
void ResetComputeRootArguments(CommandListRyl9& list, const RootSignature& rootSignature);
// The compiler's table value for the base descriptor, through the conversion record of the parameter's
// first range, at the parameter's offset of the block; a parameter without ranges stores nothing.
// Answers whether it stored.
bool StoreRootDescriptorTable(RootSignature& rootSignature, std::uint32_t index, const ReservedSpace& block,
                              platform::ddi::D3D12DDI_GPU_DESCRIPTOR_HANDLE base);

// SetDescriptorHeaps (count 0 only forgets the memo).
void SetDescriptorHeaps(CommandListRyl9& list, std::uint32_t count,
                        const platform::ddi::D3D12DDI_HDESCRIPTORHEAP* heaps);
// A CBV/SRV/UAV heap's base and size into a state-base-address packet; other heaps change nothing.
void ApplyDescriptorHeapToStateBaseAddress(const DescriptorHeap& heap, std::uint32_t* packet);

// The GPU base address of the bound CBV/SRV/UAV heap, 0 when none is bound.
std::uint64_t BoundResourceHeapBase(CommandListRyl9& list);

}  // namespace VANTO
