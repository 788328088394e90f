/*
 * Answers yes-or-no questions about shapes without keeping state. The three GEMM tests first split
 * on alignment, then on how m, n and k compare, and apply size thresholds within each branch.
 * Aligned shapes can match only the first two tests and unaligned ones only the third.
 */
#include "mlss/ConvolutionSelection.h"

#include <cstring>

namespace VANTO {

namespace {

// N a multiple of 16 and K of 4, on the low words.
bool AlignedFor16x4(std::uint64_t n, std::uint64_t k)
{
    // Dropping the high halves cannot change the result, because 2^32 is itself a multiple of 16
    // and 4.
    return static_cast<std::uint32_t>(n) % 16 == 0 && static_cast<std::uint32_t>(k) % 4 == 0;
}

}  // namespace

std::uint32_t IsPlain1x1Convolution(const ConvolutionDesc& desc)
{
    const ConvolutionAttributes& a = desc.Attributes;
    return desc.PaddingRequired == 0 && desc.FilterDesc.Size[2] == 1 && desc.FilterDesc.Size[3] == 1 &&
                   a.Stride[0] == 1 && a.Stride[1] == 1 && a.Dilation[0] == 1 && a.Dilation[1] == 1
               ? 1
               : 0;
}

bool GemmShapeFits2x16x4(std::uint64_t m, std::uint64_t n, std::uint64_t k)
{
    if (!AlignedFor16x4(n, k)) {
        return false;
    }
    if (m <= k) {
        if (k <= n) {
            // The triple m 64, k 192, n 784 is carved out; GemmShapeFits2x16 refuses it too, since
            // it wants m below 64 there.
            return n >= 784 && k >= 64 && m >= 64 && !(m == 64 && k == 192 && n == 784);
        }
        return n >= 512 && k >= 1025 && m >= 512;
    }
    if (k > n) {
        return false;
    }
    return n < 512 && k >= 64 && (m == n || k == n) && m >= 1024;
}

// Can overlap GemmShapeFits2x16x4: m 512, n 512, k 1536 passes both, so the order in which a
// caller asks matters.
bool GemmShapeFits2x16(std::uint64_t m, std::uint64_t n, std::uint64_t k)
{
    if (!AlignedFor16x4(n, k)) {
        return false;
    }
    if (m <= k) {
        if (k <= n) {
            if (n < 512) {
                return n >= 256;
            }
            if (n < 768) {
                return m == k;
            }
            if (n < 784) {
                return k >= 64 && m >= 64;
            }
            return k >= 64 && m < 64;
        }
        return n >= 64 && k >= 1536 && m >= 384;
    }
    if (k > n) {
        return false;
    }
    // Takes m from 256 to 1023; the same branch of GemmShapeFits2x16x4 starts at 1024.
    return n < 512 && k >= 64 && (m == n || k == n) && m >= 256 && m <= 1023;
}

bool GemmShapeFits1x16(std::uint64_t m, std::uint64_t n, std::uint64_t k)
{
    if (AlignedFor16x4(n, k)) {
        return false;   // the unaligned shapes are this kernel's
    }
    if (m <= k) {
        if (k > n) {
            if (n < 196) {
                return false;
            }
            if (n >= 289 && k >= 1024 && m >= 128) {
                return true;
            }
            // Reached with k above n: m 512, k 512, n 200 passes.
            return m == k && m >= 512;
        }
        return n >= 720 && k >= 64 && m >= 64;
    }
    if (k > n) {
        return n >= 32 && k >= 256 && m >= 720;
    }
    return n >= 196 && k >= 48 && m >= 64;
}

std::uint32_t AreAllZero64(const void* record, std::uint64_t count)
{
    constexpr std::size_t kValuesOffset = 128;
    if (count == 0) {
        return 1;   // nothing is read
    }
    const auto* p = static_cast<const std::uint8_t*>(record) + kValuesOffset;
    for (std::uint64_t i = 0; i < count; ++i, p += 8) {
        std::uint64_t value;
        // Copied bytewise, so the record need not be aligned to 8 bytes.
        std::memcpy(&value, p, sizeof value);
        if (value != 0) {
            return 0;
        }
    }
    return 1;
}

}  // namespace VANTO
