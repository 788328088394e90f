/*
 * Turns metacommand tensors, activations and codes into the compact records and single-bit values
 * that kernel selection works with. A tensor is copied with its layout class and broadcast bits at
 * zero, classified from its strides, then normalised; the packed test relies on the class and
 * strides those steps leave. Nothing is kept between calls: results go into the caller's records
 * and the code tables are constant. The mask functions test whether a kernel's bits cover a
 * requirement.
 */
#include "mlss/MlssTensorOps.h"

#include <algorithm>
#include <iterator>

namespace MLSS {

namespace {

struct CodeBit {
    std::uint64_t code;
    std::uint32_t bit;
};

// The bits do not follow the order of the codes (code 3 gives 16, code 6 gives 8), so a shift
// cannot replace the table. Codes 4 and 5 have no row and look up as 0.
constexpr CodeBit kTypeBits[] = {{0, TypeBit::Float32}, {1, TypeBit::Float16}, {2, TypeBit::Uint32},
                                 {3, TypeBit::Int32},   {6, TypeBit::Uint8},   {7, TypeBit::Int8}};
// The two precision numberings part at code 2, which gives 4 for a convolution and 8 for GEMM.
// kRequiredPrecisions uses the GEMM bits, so no type asks for 4.
constexpr CodeBit kConvolutionPrecisions[] = {{0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 16}};
constexpr CodeBit kGemmPrecisions[] = {{0, 1}, {1, 2}, {2, 8}, {3, 16}, {4, 32}, {5, 64}};
// Type bit to the precision bit it needs.
constexpr CodeBit kRequiredPrecisions[] = {{TypeBit::Float32, 1}, {TypeBit::Float16, 2}, {TypeBit::Uint32, 8},
                                           {TypeBit::Int32, 16},  {TypeBit::Uint8, 32},   {TypeBit::Int8, 64}};

template <std::size_t N>
std::uint32_t Lookup(const CodeBit (&table)[N], std::uint64_t code, std::uint32_t otherwise = 0)
{
    const CodeBit* row = std::find_if(std::begin(table), std::end(table), [&](const CodeBit& r) { return r.code == code; });
    return row == std::end(table) ? otherwise : row->bit;
}

unsigned Dimensions(const MlssTensorInfo& t) { return std::min<std::uint32_t>(t.DimensionCount, kMaxMlssDimensions); }

// Strides never grow along the order, zero strides aside; `first` positions of the order are skipped.
bool StridesFall(const MlssTensorInfo& t, const unsigned* order, unsigned first, unsigned n)
{
    // `first` must be below n. A zero stride here, from a broadcast dimension, makes any later
    // non-zero stride fail the test.
    std::uint32_t last = t.Stride[order[first]];
    for (unsigned p = first; p < n; ++p) {
        const std::uint32_t s = t.Stride[order[p]];
        if (s == 0) continue;
        if (s > last) return false;
        last = s;
    }
    return true;
}

// Returns n when every dimension has size 1 and stride 0, or when there are none; the caller must
// catch that before StridesFall reads order[first].
unsigned FirstNonTrivial(const MlssTensorInfo& t, const unsigned* order, unsigned n)
{
    unsigned p = 0;
    while (p < n && t.Stride[order[p]] == 0 && t.Size[order[p]] == 1) ++p;
    return p;
}

}  // namespace

MlssTensorInfo CopyMlssTensorInfo(const VANTO::TensorDesc& tensor)
{
    MlssTensorInfo info{};
    info.TypeBit = (tensor.DataType >> 32) != 0 ? 0 : Lookup(kTypeBits, tensor.DataType);
    info.DimensionCount = std::uint32_t(tensor.DimensionCount);
    for (unsigned i = 0; i < VANTO::kMaxTensorDimensions; ++i) {
        info.Size[i] = std::uint32_t(tensor.Size[i]);
        info.Stride[i] = std::uint32_t(tensor.Stride[i]);
        info.StrideAlignment[i] = std::uint32_t(tensor.StrideAlignment[i]);
    }
    info.BaseAlignment = std::uint32_t(tensor.BaseAlignmentInBytes);
    info.PhysicalSize = tensor.PhysicalSizeInElements;
    info.FlagsClass = tensor.Flags != 0 ? 2 : 0;
    return info;
}

void ClassifyMlssTensor(MlssTensorInfo& t)
{
    // Four dimensions skip bit 4, which belongs to index 2 of five, so the last two dimensions
    // give 8 and 16 in both ranks.
    static constexpr std::uint8_t kBits4[] = {1, 2, 8, 16};
    static constexpr std::uint8_t kBits5[] = {1, 2, 4, 8, 16};
    static constexpr unsigned kIndexOrder[] = {0, 1, 2, 3, 4};
    static constexpr unsigned kNhwc4[] = {0, 2, 3, 1};
    static constexpr unsigned kNhwc5[] = {0, 2, 3, 4, 1};
    const unsigned n = Dimensions(t);
    const std::uint8_t* bits = t.DimensionCount == 4 ? kBits4 : t.DimensionCount == 5 ? kBits5 : nullptr;
    t.BroadcastBits = 0;
    for (unsigned i = 0; bits && i < n; ++i) {
        if (t.Size[i] != 1 && t.Stride[i] == 0) t.BroadcastBits |= bits[i];
    }
    const unsigned first = FirstNonTrivial(t, kIndexOrder, n);
    if (first == n) {
        t.LayoutClass = 255;
        return;
    }
    const std::uint8_t nchw = StridesFall(t, kIndexOrder, first, n) ? 1 : 0;
    const unsigned* nhwc = n == 4 ? kNhwc4 : kNhwc5;
    const unsigned firstNhwc = FirstNonTrivial(t, nhwc, n);
    if (firstNhwc == n || !StridesFall(t, nhwc, firstNhwc, n)) {
        t.LayoutClass = nchw != 0 ? nchw : 64;
        return;
    }
    // Gives 3 when both orders fit, as with sizes {2,1,3,4} and strides {12,0,4,1}, where the zero
    // channel stride is skipped either way.
    t.LayoutClass = std::uint8_t(nchw + 2);
}

// Works from the innermost dimension outward, because a line may use the stride filled just before
// it: sizes {1,1,4,5} with strides {0,0,5,1} give s[1] = 4 * 5 = 20, then s[0] = 1 * 20 = 20.
// Non-zero strides are kept, and class 64 changes nothing.
void NormalizeMlssTensorStrides(MlssTensorInfo& t)
{
    std::uint32_t* s = t.Stride;
    const std::uint32_t* z = t.Size;
    auto trivial = [&](unsigned stride, unsigned size) { return s[stride] == 0 && z[size] == 1; };
    const std::uint32_t n = t.DimensionCount;
    // Tested first, so a tensor that fits both orders (3) or has only trivial dimensions (255) is
    // treated as NCHW and ends with class 1.
    if (t.LayoutClass & 1) {
        // The line of the second-innermost dimension tests the innermost size.
        if (n == 4) {
            if (trivial(3, 3)) s[3] = 1;
            if (trivial(2, 3)) s[2] = s[3];
            if (trivial(1, 1)) s[1] = z[2] * s[2];
        } else if (n == 5) {
            if (trivial(4, 4)) s[4] = 1;
            if (trivial(3, 4)) s[3] = s[4];
            if (trivial(2, 2)) s[2] = z[3] * s[3];
            if (trivial(1, 1)) s[1] = z[2] * s[2];
        }
        if ((n == 4 || n == 5) && trivial(0, 0)) s[0] = z[1] * s[1];
        t.LayoutClass = 1;
    } else if (t.LayoutClass & 2) {
        if (n == 4) {
            if (trivial(1, 1)) s[1] = 1;
            if (trivial(3, 3)) s[3] = z[1] * s[1];
            if (trivial(2, 3)) s[2] = s[3];
            if (trivial(0, 0)) s[0] = z[2] * s[2];
        } else if (n == 5) {
            if (trivial(1, 1)) s[1] = 1;
            if (trivial(4, 4)) s[4] = z[1] * s[1];
            if (trivial(3, 4)) s[3] = s[4];
            if (trivial(2, 2)) s[2] = z[3] * s[3];
            if (trivial(0, 0)) s[0] = z[2] * s[2];
        }
    }
}

// Classification has to come first: normalisation picks its order from LayoutClass, and a class
// still at 0 would leave the strides unfilled.
void ClassifyAndNormalize(MlssTensorInfo* const (&tensors)[4])
{
    for (MlssTensorInfo* t : tensors)
        if (t) ClassifyMlssTensor(*t);
    for (MlssTensorInfo* t : tensors)
        if (t) NormalizeMlssTensorStrides(*t);
}

// Expects normalised strides; before that, a size-1 dimension may still hold stride 0 and fail the
// comparisons.
bool IsMlssTensorPacked(const MlssTensorInfo& t)
{
    const unsigned n = Dimensions(t);
    const std::uint32_t* s = t.Stride;
    const std::uint32_t* z = t.Size;
    if (t.LayoutClass & 1) {
        if (n == 0) return true;
        if (s[n - 1] != 1) return false;
        for (unsigned i = n - 1; i >= 1; --i) {
            if (s[i - 1] != z[i] * s[i]) return false;
        }
        return true;
    }
    if (t.LayoutClass & 2) {
        // Channels are innermost: sizes {2,3,4,5} are packed with strides {60,1,15,3}, since 15 =
        // 5 * 3 and 60 = 4 * 15.
        if (s[1] != 1 || s[0] != z[2] * s[2] || s[2] != z[3] * s[3]) return false;
        if (t.DimensionCount == 4) return s[3] == z[1];
        return s[3] == z[4] * s[4] && s[4] == z[1];
    }
    return true;
}

MlssActivation ConvertMlssActivation(const VANTO::ActivationDesc& a)
{
    MlssActivation out{};
    if (a.IsNull == 0) {
        out.Function = a.Function < kNoActivation ? std::uint32_t(a.Function) : kNoActivation;
        out.Param0 = a.Params.first;
        out.Param1 = a.Params.second;
    } else {
        // Function stays 0 here, not kNoActivation, so a null activation is marked by IsNull
        // alone.
        out.IsNull = a.IsNull == 1 ? 1 : 0;
    }
    return out;
}

std::uint32_t MlssTypeBit(std::uint64_t dataType) { return Lookup(kTypeBits, dataType); }

std::uint32_t MlssTypeCode(std::uint32_t typeBit)
{
    const CodeBit* row =
        std::find_if(std::begin(kTypeBits), std::end(kTypeBits), [&](const CodeBit& r) { return r.bit == typeBit; });
    // A miss cannot be reported as 0, which is the code of Float32.
    return row == std::end(kTypeBits) ? 8 : std::uint32_t(row->code);
}

std::uint32_t MlssRequiredPrecision(std::uint32_t typeBit) { return Lookup(kRequiredPrecisions, typeBit); }

std::uint32_t ConvolutionPrecisionBit(std::uint64_t precision) { return Lookup(kConvolutionPrecisions, precision); }

std::uint32_t GemmPrecisionBit(std::uint64_t precision) { return Lookup(kGemmPrecisions, precision); }

std::uint32_t MlssLayoutBit(std::uint64_t layout)
{
    return layout == VANTO::TensorLayout::NCHW ? 1 : layout == VANTO::TensorLayout::NHWC ? 2 : 64;
}

bool MlssMaskAccepts(const MlssCapabilityMask* kernel, const MlssCapabilityMask& requirement)
{
    if (!kernel) return true;
    for (unsigned w = 0; w < 4; ++w) {
        // Extra kernel bits do no harm, missing ones refuse: 7 covers a requirement of 5, 3 does
        // not. A zero requirement word is met by any kernel.
        if ((kernel->words[w] & requirement.words[w]) != requirement.words[w]) return false;
    }
    return true;
}

bool MlssQueryMaskAccepts(const MlssCapabilityMask* kernel, const MlssCapabilityMask& requirement)
{
    if (!kernel) return true;
    for (unsigned w : {2u, 3u, 0u}) {
        if ((kernel->words[w] & requirement.words[w]) != requirement.words[w]) return false;
    }
    return true;
}

}  // namespace MLSS
