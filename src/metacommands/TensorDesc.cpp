/*
 * Answers questions about a tensor's shape from its sizes and strides: element counts, the storage
 * it reaches, its layout, and whether its strides meet their alignment. Results are computed from
 * the fields at each call and nothing is cached. The layout comes from testing the strides against
 * a fixed table of dimension orders, and NormalizeTensorStrides depends on that answer to fill in
 * missing strides. BuildTensorDesc turns the older form into the current one, so the same
 * operations then serve both.
 */
#include "metacommands/TensorDesc.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace VANTO {

namespace {

// The entries of the arrays that a dimension count reaches, never more than the arrays hold.
unsigned UsedDimensions(std::uint64_t dimensionCount)
{
    // The minimum is taken in 64 bits before narrowing, so a count of 2^32 + 4 becomes 5 and not
    // 4.
    return unsigned(std::min<std::uint64_t>(dimensionCount, kMaxTensorDimensions));
}

template <typename Desc>
std::uint64_t PhysicalSize(const Desc& desc)
{
    const unsigned n = UsedDimensions(desc.DimensionCount);
    if (n == 0) {
        return 0;
    }
    std::uint64_t extent = 1;
    for (unsigned i = 0; i < n; ++i) {
        // Sizes 2, 3, 4, 5 with strides 60, 20, 5, 1 give 120, 60, 20 and 5, so the extent is 120.
        // A stride of 0 contributes nothing, which leaves 1 when no stride is given.
        extent = std::max(extent, desc.Size[i] * desc.Stride[i]);
    }
    return extent;
}

// The dimension order of each layout, outermost to innermost (indices into Size and Stride).
using DimensionOrder = std::array<unsigned, kMaxTensorDimensions>;
struct LayoutOrders {
    std::uint64_t layout;
    // Four indices leave the fifth entry zero-filled; it is not read, because the loops stop at
    // the dimension count.
    DimensionOrder fourDimensions;
    DimensionOrder fiveDimensions;
};
// In the order the candidates are tried, NCHW first.
constexpr LayoutOrders kLayoutCandidates[] = {
    {TensorLayout::NCHW, {0, 1, 2, 3}, {0, 1, 2, 3, 4}},
    {TensorLayout::NHWC, {0, 2, 3, 1}, {0, 2, 3, 4, 1}},
    {TensorLayout::NHCW, {0, 2, 1, 3}, {0, 3, 2, 1, 4}},
};

const DimensionOrder& OrderOf(const LayoutOrders& candidate, unsigned dimensions)
{
    return dimensions == 4 ? candidate.fourDimensions : candidate.fiveDimensions;
}

bool IsTrivial(const TensorDesc& desc, unsigned d) { return desc.Size[d] == 1 && desc.Stride[d] == 0; }
// Unlike IsTrivial, this also matches a broadcast dimension, whose size is not 1.
bool IsUnstrided(const TensorDesc& desc, unsigned d) { return desc.Stride[d] == 0; }

// Along the order, skipping the dimensions the predicate names, the strides never increase.
bool Fits(const TensorDesc& desc, const DimensionOrder& order, unsigned dimensions,
          bool (*skipped)(const TensorDesc&, unsigned) = IsTrivial)
{
    // Without this flag the first stride would be compared with the initial 0 and every non-zero
    // one refused.
    bool first = true;
    std::uint64_t outer = 0;
    for (unsigned p = 0; p < dimensions; ++p) {
        const unsigned d = order[p];
        if (skipped(desc, d)) {
            continue;
        }
        // Sizes 2, 3, 4, 5 with strides 60, 1, 15, 3 fail NCHW, since 15 follows 1, but pass NHWC
        // as 60, 15, 3, 1. Equal strides pass, so a tie goes to the candidate listed first.
        if (!first && desc.Stride[d] > outer) {
            return false;
        }
        outer = desc.Stride[d];
        first = false;
    }
    return true;
}

const LayoutOrders* LayoutCandidate(std::uint64_t layout)
{
    for (const LayoutOrders& candidate : kLayoutCandidates) {
        if (candidate.layout == layout) {
            return &candidate;
        }
    }
    return nullptr;
}

// Indexed by data type code. The table's length is also the bound GetTensorDataTypeSize checks.
constexpr std::uint8_t kDataTypeSizes[] = {4, 2, 4, 4, 2, 2, 1, 1};

}  // namespace

std::uint64_t TensorDesc::GetNumElements() const
{
    return ComputeTensorElementCount(*this);
}

// Counts stored elements: a broadcast dimension repeats data and is left out. Sizes 2, 3, 4, 5
// with strides 0, 20, 5, 1 give 60, where GetNumElements gives 120.
std::uint64_t TensorDesc::CalcElementCount() const
{
    const unsigned n = UsedDimensions(DimensionCount);
    if (n == 0) {
        return 0;
    }
    std::uint64_t count = 1;
    for (unsigned i = 0; i < n; ++i) {
        if (Stride[i] != 0) {
            count *= Size[i];
        }
    }
    return count;
}

bool TensorDesc::IsBroadcasted() const
{
    const unsigned n = UsedDimensions(DimensionCount);
    for (unsigned i = 0; i < n; ++i) {
        if (Stride[i] == 0 && Size[i] != 1) {
            return true;
        }
    }
    return false;
}

std::uint64_t TensorDesc::GetLayout() const
{
    // With broadcasts ruled out, any stride of 0 left belongs to a dimension of size 1, which Fits
    // skips. A tensor with no strides at all therefore reports NCHW.
    if (IsBroadcasted() || (DimensionCount != 4 && DimensionCount != 5)) {
        return TensorLayout::None;
    }
    const unsigned n = unsigned(DimensionCount);
    for (const LayoutOrders& candidate : kLayoutCandidates) {
        if (Fits(*this, OrderOf(candidate, n), n)) {
            return candidate.layout;
        }
    }
    return TensorLayout::None;
}

bool TensorDesc::IsNCHWLayout() const
{
    if (DimensionCount != 4 && DimensionCount != 5) {
        return false;
    }
    const unsigned n = unsigned(DimensionCount);
    return Fits(*this, OrderOf(kLayoutCandidates[0], n), n, IsUnstrided);
}

bool TensorDesc::CheckStrides() const
{
    const unsigned n = UsedDimensions(DimensionCount);
    for (unsigned i = 0; i < n; ++i) {
        // The zero test must come first, as it keeps the remainder from dividing by 0. A stride of
        // 0 passes any non-zero alignment.
        if (StrideAlignment[i] == 0 || Stride[i] % StrideAlignment[i] != 0) {
            return false;
        }
    }
    return true;
}

void BuildTensorDesc(TensorDesc& out, const LegacyTensorDesc& in)
{
    out.DataType = in.DataType;
    out.Flags = in.Flags;
    out.DimensionCount = in.DimensionCount;
    std::copy(std::begin(in.Size), std::end(in.Size), out.Size);
    std::copy(std::begin(in.Stride), std::end(in.Stride), out.Stride);
    // An alignment of 1 divides every stride, so CheckStrides accepts a converted description.
    std::fill(std::begin(out.StrideAlignment), std::end(out.StrideAlignment), 1);
    out.BaseAlignmentInBytes = 4;
    out.PhysicalSizeInElements = GetLegacyTensorPhysicalSize(in);
}

void BuildOptionalTensorDesc(OptionalTensorDesc& out, const OptionalLegacyTensorDesc& in)
{
    out.IsNull = in.IsNull;
    // The base part is converted even when IsNull is set, so readers must test IsNull before using
    // it.
    BuildTensorDesc(out, in);
}

std::uint64_t GetLegacyTensorPhysicalSize(const LegacyTensorDesc& desc) { return PhysicalSize(desc); }
std::uint64_t GetTensorPhysicalSize(const TensorDesc& desc) { return PhysicalSize(desc); }

std::uint64_t ComputeTensorElementCount(const TensorDesc& desc)
{
    const std::uint64_t n = UsedDimensions(desc.DimensionCount);
    if (n == 0) {
        return 0;
    }
    std::uint64_t count = 1;
    for (std::uint64_t i = 0; i < n; ++i) {
        count *= desc.Size[i];
    }
    return count;
}

// Row padding after the last row is not counted: sizes 4, 5 with strides 8, 1 span 1 + 24 + 4 = 29
// elements, while the physical size is 32.
std::uint64_t GetTensorElementSpan(const TensorDesc& desc)
{
    const unsigned n = UsedDimensions(desc.DimensionCount);
    if (n == 0) {
        return 0;
    }
    std::uint64_t span = 1;
    for (unsigned i = 0; i < n; ++i) {
        span += (desc.Size[i] - 1) * desc.Stride[i];
    }
    return span;
}

bool TensorHasStrides(const TensorDesc& desc)
{
    const unsigned n = UsedDimensions(desc.DimensionCount);
    return std::any_of(desc.Stride, desc.Stride + n, [](std::uint64_t s) { return s != 0; });
}

std::uint64_t GetTensorDepth(const TensorDesc& desc)
{
    switch (desc.DimensionCount) {
    case 4:
        return 1;
    case 5:
        return desc.Size[2];
    default:
        return 0;
    }
}

void NormalizeTensorStrides(TensorDesc& desc)
{
    // The order is settled before any stride is written, so the strides filled in below cannot
    // change it midway.
    const LayoutOrders* candidate = LayoutCandidate(desc.GetLayout());
    if (candidate == nullptr) {
        return;   // broadcast, or no layout: only 4 and 5 dimensions get here
    }
    const unsigned n = unsigned(desc.DimensionCount);
    const DimensionOrder& order = OrderOf(*candidate, n);
    // From the innermost position outward, so a chain of trivial dimensions is packed inside out.
    for (unsigned p = n; p-- > 0;) {
        const unsigned d = order[p];
        if (!IsTrivial(desc, d)) {
            continue;
        }
        if (p == n - 1) {
            desc.Stride[d] = 1;
        } else {
            const unsigned e = order[p + 1];
            // The inner neighbour already has its final stride here. In NCHW, sizes 1, 3, 4, 5
            // with strides 0, 20, 5, 1 give the outermost dimension 20 x 3 = 60.
            desc.Stride[d] = desc.Stride[e] * desc.Size[e];
        }
    }
}

bool CheckDescTensors(const void* block)
{
    // The third tensor is an optional one of 168 bytes, so its IsNull lies at 320 + 160 = 480 and
    // the fourth tensor starts at 488. The block must hold at least 648 bytes.
    constexpr std::size_t kOffsets[] = {0, 160, 320, 488};
    constexpr std::size_t kThirdIsNull = 480;
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    std::uint64_t thirdIsNull;
    std::memcpy(&thirdIsNull, bytes + kThirdIsNull, sizeof thirdIsNull);
    for (std::size_t i = 0; i < std::size(kOffsets); ++i) {
        if (i == 2 && thirdIsNull != 0) {
            continue;
        }
        TensorDesc tensor;
        // Copying into a local avoids any demand on the alignment of the block pointer.
        std::memcpy(&tensor, bytes + kOffsets[i], sizeof tensor);
        if (!tensor.CheckStrides()) {
            return false;
        }
    }
    return true;
}

std::uint64_t GetTensorDataTypeSize(std::uint64_t dataType)
{
    return dataType < std::size(kDataTypeSizes) ? kDataTypeSizes[dataType] : 0;
}

}  // namespace VANTO
