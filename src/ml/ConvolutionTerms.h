// The small terms the convolution kernel classes share: output sizes, the group divisor, the input's
// pitches and words of a parameter block.
#pragma once

#include "metacommands/CreateDescriptions.h"
#include "ml/ConvolutionKernelClasses.h"

#include <bit>
#include <cstdint>

namespace VANTO::convterms {

inline std::uint32_t Low(std::uint64_t v) { return static_cast<std::uint32_t>(v); }

inline ConvOutputSizes OutputSizes(const ConvolutionDesc& d)
{
    const auto& s = d.OutputDesc.Size;
    return {Low(s[3]), Low(s[2]), Low(s[1]), Low(s[0])};
}

// The group count as a divisor: 0 (kept out by validation) counts as 1.
inline std::uint64_t Groups(const ConvolutionDesc& d)
{
    return d.Attributes.GroupCount == 0 ? 1 : d.Attributes.GroupCount;
}

// The pitches the kernel reads its input with: the padded copy's when there is one.
inline const TensorDesc& InputPitches(const ConvolutionDesc& d)
{
    return d.PaddingRequired != 0 ? d.PaddedInputDesc : d.InputDesc;
}

inline bool BiasPresent(const ConvolutionDesc& d) { return d.BiasDesc.IsNull == 0; }
inline bool Fp16Input(const ConvolutionDesc& d) { return d.InputDesc.DataType == 1; }

// Refuses when a limit is given and the priority is worse.
inline bool AbovePriorityLimit(float priority, float limit) { return limit != 0.0f && priority > limit; }

inline void Put(ConvolutionParamBlock& block, std::uint32_t word, std::uint64_t value) { block[word] = Low(value); }
inline void PutFloat(ConvolutionParamBlock& block, std::uint32_t word, float value)
{
    block[word] = std::bit_cast<std::uint32_t>(value);
}

inline constexpr std::uint32_t AlignUp(std::uint32_t v, std::uint32_t to) { return (v + to - 1) / to * to; }
inline constexpr std::uint32_t CeilDiv(std::uint32_t a, std::uint32_t b) { return (a + b - 1) / b; }

}  // namespace VANTO::convterms
