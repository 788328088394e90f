// What the convolution's kernel choice yields and the small predicates the choice, the set-up and the
// GEMM kernel choice share: whether a convolution is a plain 1x1 and the shape heuristics of the three
// tuned GEMM kernels; and the zero test of the library's support queries.
#pragma once

#include "metacommands/CreateDescriptions.h"

#include <cstdint>

namespace VANTO {

// The choice: its algorithm kind (0 on entry) and the chosen kernel class's parameter block.
struct ConvolutionKernelSelection {
    std::uint32_t Kind = 0;
    std::uint32_t Params[64] = {};
};
static_assert(sizeof(ConvolutionKernelSelection) == 260);

// Algorithm kinds the choice names.
namespace ConvolutionAlgorithm {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t BfyxOsIyxOsv16 = 1;
inline constexpr std::uint32_t GemmLike = 2;
inline constexpr std::uint32_t GemmBased = 3;
inline constexpr std::uint32_t Winograd2x3 = 4;   // 4 and 8: the input tile width
inline constexpr std::uint32_t Winograd6x3 = 8;
inline constexpr std::uint32_t Kelp = 11;
}  // namespace ConvolutionAlgorithm

// 1 for a convolution without padding whose filter is 1x1 and whose two strides and dilations are 1.
std::uint32_t IsPlain1x1Convolution(const ConvolutionDesc& desc);

// The shapes each tuned GEMM kernel serves well (64-bit sizes; the alignment tests on the low words).
bool GemmShapeFits2x16x4(std::uint64_t m, std::uint64_t n, std::uint64_t k);
bool GemmShapeFits2x16(std::uint64_t m, std::uint64_t n, std::uint64_t k);
bool GemmShapeFits1x16(std::uint64_t m, std::uint64_t n, std::uint64_t k);

// 1 when count is 0 or the first count u64 values from 128 bytes into the record are all 0.
std::uint32_t AreAllZero64(const void* record, std::uint64_t count);

}  // namespace VANTO
