// The kernel-selection rules more than one blit operation shares. Each writes kernelId (and, where
// it selects from a block, kernelCodeBytes); an input outside its rule leaves the id as it was.
#pragma once

#include "blit/OperationRecords.h"
#include "blit/SpaceBlock.h"
#include "resources/views/SurfaceState.h"

#include <cstdint>

namespace VANTO {

// The solid-fill kernel for a target surface state (the UAV and render-target clears), by the
// block's dispatchWidth: tiled targets take ids 0-2, linear ones 3, 4, 6; a multisampled target
// at width 0 keeps the id the caller preset.
void SelectFillKernel(const SurfaceState& target, CopySpaceBlock& block);

// The copy kernel of the texture and buffer copies; returns 1.
std::uint32_t SelectCopyKernel(const CopyParams& op, CopySpaceBlock& block);

// A 3D source (or a footprint of two or more slices) in 4 KB or 64 KB standard tiling on a platform
// that has it: such copies read through kernel 213.
bool IsStandardTiledCopy(const ResourceInfo* layout, const CopyFootprint* footprint);

// The resolve kernels: sample counts 2 to 16, mode ResolveMode, width BlitDispatch. The variant flag
// points at an id with no code; every caller passes it clear.
void SelectResolveKernel(std::uint32_t samples, std::uint32_t mode, bool readsAuxSurface, std::uint32_t dispatchWidth,
                         std::uint32_t& kernelId, bool variant);
// Formats resolved with the minimum/maximum kernels: modes 1 and 2 only.
void SelectResolveKernelMinMax(std::uint32_t samples, std::uint32_t mode, std::uint32_t dispatchWidth,
                               std::uint32_t& kernelId, bool variant);
// The 24-bit depth format.
void SelectResolveKernelDepth24(std::uint32_t samples, std::uint32_t mode, std::uint32_t dispatchWidth,
                                std::uint32_t& kernelId, bool variant);

}  // namespace VANTO
