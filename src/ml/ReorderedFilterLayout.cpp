/*
 * Filter layouts are described, sized and indexed here for the kernels that need their weights
 * reordered. DescribeReorderedFilterLayout turns a filter tensor and a reorder kind into sizes and
 * pitches, and the other functions read those fields back. The size and index functions must
 * therefore get a layout described for the same kind and filter. Filter sizes are ordered output
 * channels, input channels, height, width. Indices count elements, while GetReorderedFilterSize
 * returns bytes.
 */
#include "ml/ReorderedFilterLayout.h"

#include <algorithm>

namespace VANTO {

namespace {

constexpr std::uint64_t AlignUp(std::uint64_t value, std::uint64_t to) { return (value + to - 1) / to * to; }
constexpr std::uint32_t AlignUp32(std::uint32_t value, std::uint32_t to) { return (value + to - 1) / to * to; }

std::uint32_t Low(std::uint64_t value) { return static_cast<std::uint32_t>(value); }

// Output channels per block of each kind.
std::uint32_t SubGroupSizeOf(std::uint32_t kind)
{
    // Kinds without a block size get 1, which leaves no blocking by output channel.
    // WinogradFilterIndex does not use the 32 given here, but derives its own block from the kind.
    switch (kind) {
    case ReorderKind::OsIyxOsv16:
    case ReorderKind::OsIOsv16:
    case ReorderKind::OsIOsv16Ai8:
    case ReorderKind::OsIyxOsv16Rotate180:
    case ReorderKind::IYxsOsYxsv2Osv16:
    case ReorderKind::IyXsOsXsv2Osv16Ao32:
        return 16;
    case ReorderKind::OsIOsv8Ai8:
    case ReorderKind::IyXsOsXsv2Osv8Ao32:
        return 8;
    case ReorderKind::Winograd2x3:
    case ReorderKind::Winograd6x3:
        return 32;
    default:
        return 1;
    }
}

bool IsAo32(std::uint32_t kind)
{
    // Both kinds round the output channels up to 32 and differ only in their interleave of 8 or
    // 16.
    return kind == ReorderKind::IyXsOsXsv2Osv8Ao32 || kind == ReorderKind::IyXsOsXsv2Osv16Ao32;
}

}  // namespace

// Sets all 24 words, which matters because the bytes of the struct also serve as a cache key: a
// word left unset would make equal layouts compare as different.
void DescribeReorderedFilterLayout(ReorderedFilterLayout& l, const TensorDesc& filter, std::uint64_t dataType,
                                   std::uint32_t kind, std::uint32_t outputOffset, std::uint32_t fp32Weights)
{
    const std::uint32_t k = Low(filter.Size[0]), c = Low(filter.Size[1]);
    const std::uint32_t fh = Low(filter.Size[2]), fw = Low(filter.Size[3]);
    l.Input0SizeX = fw;
    l.Input0SizeY = fh;
    l.Input0Offset = 0;
    l.Input0XPitch = Low(filter.Stride[3]);
    l.Input0YPitch = Low(filter.Stride[2]);
    l.Input0FeaturePitch = Low(filter.Stride[1]);
    l.Input0FeatureNum = c;
    l.Input0IfmPitch = Low(filter.Stride[1]);
    l.Input0OfmPitch = Low(filter.Stride[0]);
    l.OutputSizeX = fw;
    l.OutputSizeY = fh;
    l.OutputOffset = outputOffset;
    // These default pitches describe a dense filter. For the blocked Osv kinds they count blocks
    // of SubGroupSize elements, and ReorderedFilterIndex multiplies them by that size. A 3 x 3
    // filter with 16 input channels gets pitches 1, 3, 9 and 144.
    l.OutputXPitch = 1;
    l.OutputYPitch = fw;
    l.OutputFeaturePitch = fw * fh;
    l.OutputFeatureNum = k;
    l.OutputIfmPitch = fw * fh;
    l.OutputOfmPitch = fw * fh * c;
    l.Input0Dims = 4;
    l.OutputDims = 4;
    l.SubGroupSize = SubGroupSizeOf(kind);
    l.Kind = kind;
    if (IsAo32(kind)) {
        // Columns of 32 channels, filter columns in pairs.
        const std::uint32_t a = AlignUp32(k, 32);
        // For 48 outputs and a 3 x 3 filter, a is 64, the Y pitch 4 * 64 = 256 and the input
        // channel pitch 3 * 256 = 768. The width is made even so that filter columns can be stored
        // in pairs.
        l.OutputXPitch = a;
        l.OutputYPitch = AlignUp32(fw, 2) * a;
        l.OutputIfmPitch = fh * l.OutputYPitch;
        l.OutputOfmPitch = 1;
    }
    // Both flags are reduced to 0 or 1, so that different non-zero inputs do not yield different
    // keys for the same layout.
    l.Fp16 = dataType == 1 ? 1 : 0;
    l.Fp32Weights = fp32Weights != 0 ? 1 : 0;
}

std::uint64_t GetReorderedFilterSize(const ReorderedFilterLayout& l, const TensorDesc& filter, std::uint32_t kind,
                                     std::uint64_t dataType)
{
    const std::uint64_t s = GetTensorDataTypeSize(dataType);
    const bool fourDims = filter.DimensionCount == 4;
    switch (kind) {
    case ReorderKind::OsIyxOsv16:
        if (!fourDims) {
            return 0;
        }
        // Output channels are padded to whole blocks of 16: 40 outputs, 16 inputs, 3 x 3 and
        // 2-byte values take 2 * 48 * 9 * 16 = 13824 bytes, already a multiple of 64.
        return AlignUp(s * AlignUp(filter.Size[0], 16) * filter.Size[3] * filter.Size[2] * filter.Size[1], 64);
    case ReorderKind::IyXsOsXsv2Osv8Ao32:
    case ReorderKind::IyXsOsXsv2Osv16Ao32: {
        if (!fourDims) {
            return 0;
        }
        // The extent is the largest pitch times its count. In the 48-output example with 16 input
        // channels that is 768 * 16 = 12288 elements, or 49152 bytes with 4-byte values.
        const std::uint32_t m =
            std::max({l.OutputXPitch * l.OutputSizeX, l.OutputYPitch * l.OutputSizeY,
                      l.OutputOfmPitch * l.OutputFeatureNum, l.OutputIfmPitch * l.Input0FeatureNum});
        return AlignUp(s * m, 64);
    }
    case ReorderKind::Winograd2x3:
    case ReorderKind::Winograd6x3: {
        // A float filter transformed into half values unless it stays in 32-bit floats.
        const std::uint64_t e = l.Fp16 == 0 && l.Fp32Weights == 0 ? 2 : s;
        // The transform runs along one filter axis and turns its 3 values into m + 3 - 1: 4 for
        // 2x3 and 8 for 6x3.
        const std::uint32_t t = kind == ReorderKind::Winograd2x3 ? 4 : 8;
        const std::uint32_t c = Low(filter.Size[1]), fh = Low(filter.Size[2]), k = Low(filter.Size[0]);
        return AlignUp(e * std::uint64_t{AlignUp32(c, 4) * t * fh * k}, 64);
    }
    default:
        return 0;
    }
}

std::uint64_t ReorderedFilterIndex(const ReorderedFilterLayout& l, std::uint32_t o, std::uint32_t i, std::uint32_t y,
                                   std::uint32_t x)
{
    // SubGroupSize is used as a divisor below, so 0 is taken as 1.
    const std::uint64_t off = l.OutputOffset, s = l.SubGroupSize == 0 ? 1 : l.SubGroupSize;
    const std::uint64_t X = l.OutputXPitch, Y = l.OutputYPitch, I = l.OutputIfmPitch, O = l.OutputOfmPitch;
    switch (l.Kind) {
    case ReorderKind::OsIyxOsv16Rotate180:
        // Rotating by 180 degrees mirrors both coordinates, so x = 0 of a 3-wide filter becomes 2.
        // The rotated element is then placed like an unrotated one.
        x = l.OutputSizeX - x - 1;
        y = l.OutputSizeY - y - 1;
        [[fallthrough]];
    case ReorderKind::OsIyxOsv16:
    case ReorderKind::OsIOsv16:
    case ReorderKind::OsIOsv8Ai8:
    case ReorderKind::OsIOsv16Ai8:
        // The channel within its block varies fastest. With pitches 1, 3, 9, 144 and s = 16,
        // element o = 17, i = 2, y = 1, x = 2 goes to 1 + 16 * (2 + 3 + 18 + 144) = 2673, plus the
        // offset.
        return off + o % s + s * (x * X + y * Y + i * I + o / s * O);
    case ReorderKind::IYxsOsYxsv2Osv16: {
        const std::uint64_t xs = X == 0 ? 1 : X;
        const std::uint64_t h = i * (I / xs) + y * l.OutputSizeX + x;
        const std::uint64_t p = (y * l.OutputSizeX + x) % 2;
        return off + (h & ~std::uint64_t{1}) * X + 2 * s * (o / s) + s * p + o % s;
    }
    case ReorderKind::IyXsOsXsv2Osv8Ao32:
    case ReorderKind::IyXsOsXsv2Osv16Ao32: {
        const std::uint64_t xs = X == 0 ? 1 : X;
        // Dividing by the X pitch turns the pitches back into column counts. Both counts are even,
        // so h has the parity of x, and clearing its lowest bit finds the first column of the
        // pair.
        const std::uint64_t h = i * (I / xs) + y * (Y / xs) + x;
        const std::uint64_t p = x % 2;
        if (x == l.OutputSizeX - 1 && p == 0) {
            return off + (h & ~std::uint64_t{1}) * X + 64 * (o / 32) + o % 32;   // the odd last column: 32 wide
        }
        // The two columns of a pair alternate in runs of s channels. With s = 8, o = 9 in column 1
        // of the first pair lands at 16 + 8 + 1 = 25.
        return off + (h & ~std::uint64_t{1}) * X + 2 * s * (o / s) + s * p + o % s;
    }
    default:
        return off + x * X + y * Y + i * I + o * O;
    }
}

// Output channels go in blocks of d, 8 for 2x3 and 16 for 6x3. The two kinds differ in where the
// transformed values j go: next to their own block for 2x3, in separate planes for 6x3.
std::uint64_t WinogradFilterIndex(const ReorderedFilterLayout& l, std::uint32_t o, std::uint32_t i, std::uint32_t x,
                                  std::uint32_t j)
{
    const std::uint64_t t = l.Kind == ReorderKind::Winograd2x3 ? 4 : 8;
    const std::uint64_t d = 2 * t, sy = l.OutputSizeY;
    // q is the number of whole output blocks, so the output channel count has to be a multiple of
    // d for blocks of neighbouring input channels to stay apart.
    const std::uint64_t q = l.OutputFeatureNum / d;
    std::uint64_t base, step;
    if (t == 4) {
        // A tile holds T values of each of the SY columns: blocks of D·T·SY, not D·SX·SY, which
        // would overlap the next block's values for a 3-wide filter.
        base = o % d + x * d + o / d * d * t * sy + i * d * t * sy * q;
        // With 32 outputs and SY = 3, element o = 9, i = 1, x = 2 has base 1 + 16 + 96 + 384 =
        // 497, and j = 1 adds 24 to give 521.
        step = d * sy;
    } else {
        base = o % d + x * d + o / d * d * sy + i * d * sy * q;
        // One step skips a plane holding one value for the entire filter: 16 * 3 * 2 * 16 = 1536
        // elements for 32 outputs and 16 inputs.
        step = d * sy * q * l.Input0FeatureNum;
    }
    return l.OutputOffset + base + j * step;
}

// Each output channel has its own texel column, and its weights run down the rows: i = 2, y = 1, x
// = 2 of a 3 x 3 filter is row 18 + 3 + 2 = 23.
ImageTexel ImageWeightsTexel(const ReorderedFilterLayout& l, std::uint32_t o, std::uint32_t i, std::uint32_t y,
                             std::uint32_t x)
{
    return {o, i * l.OutputSizeY * l.OutputSizeX + y * l.OutputSizeX + x};
}

}  // namespace VANTO
