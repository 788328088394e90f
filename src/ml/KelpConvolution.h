// The convolution written in the Kelp kernel language: the object that describes it (owned by a kind-11
// selection), its compile and dispatch size, and the geometry of its input mask.
#pragma once

#include "mlss/ConvolutionSelection.h"
#include "mlss/MlKernelRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VANTO {

class Device;

struct KelpConvolutionParams {
    std::string name;
    std::uint64_t OutputType = 0;
    std::uint64_t InputType = 0;
    std::uint64_t InputWidth = 0;
    std::uint64_t InputHeight = 0;
    std::uint64_t OutputWidth = 0;
    std::uint64_t OutputHeight = 0;
    std::uint32_t DpasDepth = 0;
    std::uint32_t Pad = 0;
    std::uint32_t Batch = 0;
    std::uint32_t InputChannels = 0;
    std::uint32_t OutputChannels = 0;
    std::uint32_t WeightOffset = 0;
    std::uint32_t OcBlock = 0;
    std::uint32_t WeightIcBlock = 0;
    std::uint32_t KernelSize = 0;
    std::uint32_t BlockWidth = 0;
    std::uint32_t BlockHeight = 0;
    std::vector<std::uint32_t> LocalSizes;
    std::vector<std::uint32_t> GlobalSizes;   // not read here
    std::vector<std::uint32_t> ReorderDispatch;
    std::string texts[6];                     // not read here
    std::string Options;
};

// The params object a kind-11 selection holds in its first word; null for other kinds.
KelpConvolutionParams* KelpParamsOf(const ConvolutionKernelSelection& selection);
void SetKelpParams(ConvolutionKernelSelection& selection, KelpConvolutionParams* params);

// Looks the kernel up keyed by its options, compiles it on a miss, and sets its thread groups.
void CreateKelpConvolutionKernel(Device& device, ConvolutionKernelRecord& convKernel,
                                 const ConvolutionKernelSelection& selection);

std::uint64_t GetKelpBlocksX(const KelpConvolutionParams& p);
std::uint64_t GetKelpBlocksY(const KelpConvolutionParams& p);
std::uint64_t GetKelpAlignedOutputChannels(const KelpConvolutionParams& p);
std::uint64_t GetKelpPaddedWidth(const KelpConvolutionParams& p);
std::uint64_t GetKelpMaskSize(const KelpConvolutionParams& p);

// Mask size, X start and end, Y start and end, and the mask's output offset.
void GetConvolutionBufferOffsets(const KelpConvolutionParams& p, std::uint32_t (&out)[6]);

// The element index of filter element (o, i, h, w) in the Kelp 1x1 layout.
std::uint64_t KelpFilterIndex(const KelpConvolutionParams& p, std::uint32_t o, std::uint32_t i, std::uint32_t h,
                              std::uint32_t w);

// Empties the members (not the option string, not the storage).
void DestroyConvolutionKernelParams(KelpConvolutionParams& params);
// For a kind-11 selection holding an object: clears its options, destroys and frees it, clears the word.
void DestroyConvolutionKernelSelection(ConvolutionKernelSelection& selection);

}  // namespace VANTO
