/*
 * Turns a convolution description into a flat request and returns the shader of a selector that
 * accepts it. SelectConvolutionShader drives the rest: it refuses unsuitable descriptions, fills
 * the request, derives padding and eligibility from it, and matches it against selectors through a
 * capability mask. An eligible request may first be recast as a matrix multiplication and offered
 * to the GEMM-based selectors; when that yields no shader, the plain convolution list is walked.
 * The order matters, since derivation reads the filled fields and the eligibility test reads the
 * derived ones.
 */
#include "metacommands/TensorDesc.h"
#include "mlss/Mlss.h"
#include "mlss/MlPlatformWords.h"
#include "mlss/MlssRequests.h"
#include "mlss/MlssTensorOps.h"
#include "mlss/SelectorLists.h"
#include "mlss/TuningTables.h"

#include <algorithm>
#include <cstring>

namespace MLSS {

namespace {

using VANTO::ConvolutionDesc;
using VANTO::TensorDesc;

// Spatial index to the x, y and z entries of a three-entry array.
struct SpatialAxes {
    int x, y, z;   // -1: no such axis
};

// Spatial arrays run from the outermost axis inwards, so x is the last entry in use: index 1 with
// two axes, index 2 with three. A count other than 3 is treated as two axes.
SpatialAxes AxesOf(std::uint64_t spatialCount)
{
    return spatialCount == 3 ? SpatialAxes{2, 1, 0} : SpatialAxes{1, 0, -1};
}

// The flag bits one spatial rule sets from an array: its x, y and z bits.
template <typename T>
std::uint32_t SpatialBits(const T* values, SpatialAxes axes, unsigned firstBit, bool (*holds)(T))
{
    // For example, strides {1, 2} with two axes and firstBit 4 give 0x10: x reads entry 1, which
    // is 2, and sets bit 4, while y reads entry 0, which is 1, and leaves bit 5 clear.
    std::uint32_t bits = 0;
    if (holds(values[axes.x])) bits |= 1u << firstBit;
    if (holds(values[axes.y])) bits |= 1u << (firstBit + 1);
    if (axes.z >= 0 && holds(values[axes.z])) bits |= 1u << (firstBit + 2);
    return bits;
}

template <typename T>
bool AboveOne(T v) { return v > 1; }
template <typename T>
bool AboveZero(T v) { return v > 0; }

bool Refused(const TensorDesc& t) { return t.DimensionCount > kMaxMlssDimensions; }

// Steps 2 to 6 of a selection: empty, static, broadcast or too many dimensions refuse.
bool ConvolutionTensorsFit(const ConvolutionDesc& d)
{
    const bool biasPresent = d.BiasDesc.IsNull == 0;
    if (Refused(d.InputDesc) || Refused(d.FilterDesc) || Refused(d.OutputDesc) || (biasPresent && Refused(d.BiasDesc)))
        return false;
    if (d.InputDesc.DimensionCount == 0 || VANTO::ComputeTensorElementCount(d.InputDesc) == 0) return false;
    if (d.FilterDesc.DimensionCount == 0 || VANTO::ComputeTensorElementCount(d.FilterDesc) == 0) return false;
    if ((biasPresent && d.BiasDesc.GetNumElements() == 0) || d.OutputDesc.GetNumElements() == 0) return false;
    for (const TensorDesc* t : {&d.InputDesc, &d.OutputDesc}) {
        if (t->Flags == 1 || t->Flags == 2 || t->IsBroadcasted()) return false;
    }
    // Filter height and width may each be at most 16, and an input of five dimensions is turned
    // away here, although the helpers below have branches for it.
    return d.FilterDesc.Size[2] <= 16 && d.FilterDesc.Size[3] <= 16 && d.InputDesc.DimensionCount == 4;
}

// Packed strides over the tensor's first DimensionCount sizes, with the alignments the GEMM reads.
void PackAsMatrix(MlssTensorInfo& t)
{
    // The sizes must be set before this runs, as the strides are their running products from the
    // last dimension outwards: sizes {1, 1, 8, 16} give strides {128, 128, 16, 1}. With no
    // dimensions it returns early, because n - 1 would wrap around.
    const unsigned n = std::min<std::uint32_t>(t.DimensionCount, kMaxMlssDimensions);
    if (n == 0) return;
    t.Stride[n - 1] = 1;
    for (unsigned i = n - 1; i >= 1; --i) t.Stride[i - 1] = t.Size[i] * t.Stride[i];
    std::fill_n(t.StrideAlignment, 4, 1u);
    if (t.DimensionCount != 4) t.StrideAlignment[4] = 1;
}

void SetSizes(MlssTensorInfo& t, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    t.Size[0] = a;
    t.Size[1] = b;
    t.Size[2] = c;
    t.Size[3] = d;
}

// Leaves sizes, strides and the physical size to the caller, since a matrix view shares the
// tensor's type but not its shape.
void CopyHeader(MlssTensorInfo& to, const MlssTensorInfo& from)
{
    to.TypeBit = from.TypeBit;
    to.DimensionCount = from.DimensionCount;
    to.BaseAlignment = from.BaseAlignment;
    to.FlagsClass = from.FlagsClass;
}

// The largest size times stride over the dimensions, and at least 1. Strides {48, 16, 4, 1} with
// sizes {1, 3, 4, 4} give 48. The product is widened to 64 bits before multiplying so that it
// cannot wrap at 32.
std::uint64_t LargestExtent(const MlssTensorInfo& t)
{
    std::uint64_t largest = 1;
    for (unsigned i = 0; i < std::min<std::uint32_t>(t.DimensionCount, kMaxMlssDimensions); ++i)
        largest = std::max<std::uint64_t>(largest, std::uint64_t(t.Size[i]) * t.Stride[i]);
    return largest;
}

bool MixedTypes(std::uint32_t first, std::uint32_t second, std::uint32_t output, const std::uint32_t* optional,
                std::uint32_t precision)
{
    if (first != second || first != output || (optional && first != *optional)) return true;
    // Uniform types still count as mixed when the type demands a precision other than the
    // requested one; a required precision of 0 accepts whatever was requested.
    const std::uint32_t required = MlssRequiredPrecision(first);
    return required != 0 && required != precision;
}

}  // namespace

bool CheckMlssConvolutionAttributes(const VANTO::ConvolutionAttributes& a)
{
    if (!VANTO::PassesActivationRule(a.Activation)) return false;
    // Output padding is indexed by tensor dimension, so its first two entries lie outside the
    // spatial axes and must be zero; FillConvolutionRequest reads from entry 2 on.
    if ((a.DimensionCount == 2 || a.DimensionCount == 3) && (a.OutputPadding[0] != 0 || a.OutputPadding[1] != 0))
        return false;
    return a.Mode == 1;
}

void FillConvolutionRequest(MlssConvolutionRequest& r, const ConvolutionDesc& d)
{
    // Clearing first leaves an absent bias and the padded input as zeros, which the steps below do
    // not assign in those cases.
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    const VANTO::ConvolutionAttributes& a = d.Attributes;
    r.Input = CopyMlssTensorInfo(d.InputDesc);
    r.Filter = CopyMlssTensorInfo(d.FilterDesc);
    if (d.BiasDesc.IsNull == 0) r.Bias = CopyMlssTensorInfo(d.BiasDesc);
    r.BiasAbsent = d.BiasDesc.IsNull == 1 ? 1 : 0;
    r.Output = CopyMlssTensorInfo(d.OutputDesc);
    r.CrossCorrelation = a.Mode != 0 ? 1 : 0;
    r.Backward = a.Direction == 1 ? 1 : 0;
    // The precision is tested above bit 31 before it is converted, so a large value cannot be
    // mistaken for the small one its low half would spell.
    r.PrecisionBit = (a.Precision >> 32) != 0 ? 0 : ConvolutionPrecisionBit(a.Precision);
    for (unsigned i = 0; i < 3; ++i) {
        r.Stride[i] = std::uint32_t(a.Stride[i]);
        r.Dilation[i] = std::uint32_t(a.Dilation[i]);
        r.StartPadding[i] = std::uint32_t(a.StartPadding[i]);
        r.EndPadding[i] = std::uint32_t(a.EndPadding[i]);
        r.OutputPadding[i] = std::uint32_t(a.OutputPadding[i + 2]);
    }
    r.SpatialDimensionCount = std::uint32_t(a.DimensionCount);
    r.GroupCount = std::uint32_t(a.GroupCount);
    r.Activation = ConvertMlssActivation(a.Activation);
}

// Decides whether the input must be copied into a larger, padded tensor, and if so computes that
// tensor's strides. Broadcast bits or explicit padding force it; otherwise it depends on whether
// the extent the filter covers fits the room the existing strides leave.
void DecideMlssInputPadding(MlssConvolutionRequest& r)
{
    const MlssTensorInfo& in = r.Input;
    const std::uint32_t n = in.DimensionCount;
    const unsigned used = n == 4 ? 2 : 3;
    std::uint32_t extent[3] = {};
    r.NeedsPadding = in.BroadcastBits != 0 ? 1 : 0;
    for (unsigned i = 0; i < used; ++i) {
        const unsigned d = i + 2;
        // With output 112, stride 2, filter 3, dilation 1 and padding 1 on both sides, the extent
        // is 111 * 2 + 3 - 2 = 223.
        extent[i] = (r.Output.Size[d] - 1) * r.Stride[i] + r.Filter.Size[d] * r.Dilation[i] - r.StartPadding[i] -
                    r.EndPadding[i];
        if (r.StartPadding[i] != 0 || r.EndPadding[i] != 0) r.NeedsPadding = 1;
    }
    // The room a dimension has before the next outer one begins; a zero divisor leaves none.
    static constexpr unsigned kNhwcOuter[5] = {0, 0, 0, 2, 3};   // next outer dimension in the NHWC order
    auto capacity = [&](unsigned d) -> std::uint32_t {
        // The innermost dimension has a whole row as its room: a width of 224 with a row stride of
        // 256 can be read up to 256 without padding.
        if ((in.LayoutClass & 1) && d == n - 1) return in.Stride[d - 1];
        const unsigned outer = (in.LayoutClass & 1) ? d - 1 : kNhwcOuter[d];
        return in.Stride[d] == 0 ? 0 : in.Stride[outer] / in.Stride[d];
    };
    for (unsigned i = 0; i < used && in.LayoutClass != 64; ++i) {
        const unsigned d = i + 2;
        if (extent[i] != in.Size[d] && extent[i] > capacity(d)) r.NeedsPadding = 1;
    }
    if (r.NeedsPadding == 0) return;

    r.PaddedInput = in;
    std::uint32_t m[3] = {};
    // Only the strides grow; the sizes stay those of the unpadded input. A 224 by 224 input with
    // extent 223 and padding 1 on both sides gets 226 per axis, so with three channels the
    // channel-first strides are {153228, 51076, 226, 1}, and the channel-last ones put 1 on
    // channels, 3 on width and 678 on height.
    for (unsigned i = 0; i < used; ++i) m[i] = std::max(in.Size[i + 2], extent[i]) + r.StartPadding[i] + r.EndPadding[i];
    std::uint32_t* s = r.PaddedInput.Stride;
    const std::uint32_t* z = r.PaddedInput.Size;
    if (in.LayoutClass & 1) {
        if (n == 4) {
            s[3] = 1;
            s[2] = m[1];
            s[1] = m[0] * s[2];
            s[0] = z[1] * s[1];
        } else {
            s[4] = 1;
            s[3] = m[2];
            s[2] = m[1] * s[3];
            s[1] = m[0] * s[2];
            s[0] = z[1] * s[1];
        }
    } else if (in.LayoutClass == 2) {
        if (n == 4) {
            s[1] = 1;
            s[3] = z[1];
            s[2] = m[1] * z[1];
            s[0] = m[0] * s[2];
        } else {
            s[1] = 1;
            s[4] = z[1];
            s[3] = m[2] * z[1];
            s[2] = m[1] * s[3];
            s[0] = m[0] * s[2];
        }
    }
}

void DeriveConvolutionRequest(MlssConvolutionRequest& r)
{
    ClassifyAndNormalize({&r.Input, &r.Filter, r.BiasAbsent == 0 ? &r.Bias : nullptr, &r.Output});
    // Must precede the 1x1 test below, which reads NeedsPadding.
    DecideMlssInputPadding(r);

    const bool three = r.SpatialDimensionCount == 3;
    const bool outputPadded = r.OutputPadding[0] != 0 || r.OutputPadding[1] != 0 || (three && r.OutputPadding[2] != 0);
    // Dilation and input padding do not rule a request out here; they matter to the narrower
    // Is1x1, where an output position depends on a single input position.
    r.GemmbasedEligible = r.Input.Size[0] == 1 && IsMlssTensorPacked(r.Filter) && IsMlssTensorPacked(r.Input) &&
                                  IsMlssTensorPacked(r.Output) && (r.Input.LayoutClass & 1) &&
                                  (r.Filter.LayoutClass & 1) && (r.Output.LayoutClass & 1) && r.GroupCount == 1 &&
                                  r.CrossCorrelation == 1 && r.Backward == 0 && r.Stride[0] == 1 && r.Stride[1] == 1 &&
                                  !outputPadded
                              ? 1
                              : 0;
    if (r.GemmbasedEligible == 0) {
        r.Is1x1 = 0;
        return;
    }
    const unsigned spatial = r.Filter.DimensionCount == 4 ? 2 : 3;
    bool ones = r.NeedsPadding == 0;
    for (unsigned i = 0; i < spatial; ++i)
        ones = ones && r.Filter.Size[i + 2] == 1 && r.Stride[i] == 1 && r.Dilation[i] == 1;
    r.Is1x1 = ones ? 1 : 0;
}

void BuildConvolutionRequirementMask(MlssCapabilityMask& mask, const MlssConvolutionRequest& r)
{
    const MlssTensorInfo absent{};
    const MlssTensorInfo* tensors[] = {&r.Input, &r.Filter, r.BiasAbsent == 0 ? &r.Bias : &absent, &r.Output};
    // Bytes 0 to 3 hold the broadcast bits, 4 to 7 the layouts and 8 to 11 the types, in the order
    // input, filter, bias, output. An absent bias contributes an empty tensor's values.
    for (unsigned t = 0; t < 4; ++t) {
        mask.bytes[t] = tensors[t]->BroadcastBits;
        mask.bytes[4 + t] = tensors[t]->LayoutClass;
        mask.bytes[8 + t] = std::uint8_t(tensors[t]->TypeBit);
    }
    const SpatialAxes axes = AxesOf(r.SpatialDimensionCount);
    // Both sides of a two-way choice have their own bit. A forward cross-correlation with two
    // axes, stride 2 and padding 1 all round, one group and matching types sets bits 1, 2, 4, 5,
    // 10, 11, 13 and 14, which is 0x6C36 before the precision is added from bit 19 up.
    std::uint32_t flags = r.CrossCorrelation == 0 ? 1u : 0u;
    if (r.CrossCorrelation == 1) flags |= 1u << 1;
    if (r.Backward == 0) flags |= 1u << 2;
    if (r.Backward == 1) flags |= 1u << 3;
    flags |= SpatialBits<std::uint32_t>(r.Stride, axes, 4, AboveOne);
    flags |= SpatialBits<std::uint32_t>(r.Dilation, axes, 7, AboveOne);
    flags |= SpatialBits<std::uint32_t>(r.StartPadding, axes, 10, AboveZero);
    flags |= SpatialBits<std::uint32_t>(r.EndPadding, axes, 13, AboveZero);
    const bool three = r.SpatialDimensionCount == 3;
    if (r.OutputPadding[0] != 0 || r.OutputPadding[1] != 0 || (three && r.OutputPadding[2] != 0)) flags |= 1u << 16;
    if (r.GroupCount > 1) flags |= 1u << 17;
    if (MixedTypes(r.Input.TypeBit, r.Filter.TypeBit, r.Output.TypeBit, r.BiasAbsent == 0 ? &r.Bias.TypeBit : nullptr,
                   r.PrecisionBit))
        flags |= 1u << 18;
    flags |= r.PrecisionBit << 19;
    mask.words[3] = flags;
}

// Views the convolution as filter times input: A has a row per output channel and a column per
// filter weight, B a row per weight and a column per output position. A 1x1 filter from 32 to 64
// channels over 56 by 56 positions gives 64x32 times 32x3136.
void BuildGemmRequestFromConvolution(MlssGemmRequest& g, const MlssConvolutionRequest& r)
{
    std::memset(static_cast<void*>(&g), 0, sizeof g);
    const std::uint32_t batch = r.Input.Size[0];
    const std::uint32_t kout = r.Filter.Size[0];
    const std::uint32_t k = r.Filter.Size[3] * r.Filter.Size[2] * r.Filter.Size[1];
    const std::uint32_t p = r.Output.Size[2] * r.Output.Size[3];
    if (r.Filter.LayoutClass & 1) {
        CopyHeader(g.A, r.Filter);
        g.A.PhysicalSize = r.Filter.PhysicalSize;
        SetSizes(g.A, 1, batch, kout, k);
        CopyHeader(g.B, r.Input);
        SetSizes(g.B, 1, batch, k, p);
        // B's sizes describe the matrix, not the memory: a 3x3 filter makes it nine times as tall
        // as the input has channels. The physical size therefore comes from the real input.
        g.B.PhysicalSize = LargestExtent(r.Input);
        CopyHeader(g.Output, r.Output);
        g.Output.PhysicalSize = r.Output.PhysicalSize;
        SetSizes(g.Output, 1, batch, kout, p);
        for (MlssTensorInfo* t : {&g.A, &g.B, &g.Output}) PackAsMatrix(*t);
    }
    if (r.BiasAbsent != 1) {
        // One bias value per output channel, the same at every position.
        g.C = r.Bias;
        SetSizes(g.C, 1, batch, kout, p);
        const std::uint32_t channelStride = r.Bias.Stride[1];
        // Zero strides repeat a value along their dimension, so row 5 reads the bias at 5 *
        // channelStride whatever the column.
        g.C.Stride[0] = g.C.Stride[1] = g.C.Stride[3] = 0;
        g.C.Stride[2] = channelStride;
        std::fill_n(g.C.StrideAlignment, 4, 1u);
        if (g.C.DimensionCount != 4) g.C.StrideAlignment[4] = 1;
        g.CAbsent = 0;
    } else {
        g.CAbsent = 1;
    }
    g.PrecisionBit = r.PrecisionBit;
    g.TransposeA = g.TransposeB = 0;
    g.Alpha = g.Beta = 1.0f;
    g.Activation = r.Activation;
}

std::uint64_t HashMlssShapeKey(const std::uint64_t* key, std::uint32_t count)
{
    // The hash counts 32-bit words, so 16 key entries are passed as 32.
    return ::HashDwords64(key, count * 2);
}

// The slots and their order feed the hash that is looked up in the shape table, so changing either
// makes existing entries unreachable. End padding is not part of the key, so shapes that differ
// only there share an entry.
MlssGemmBasedShapeKey MakeMlssGemmBasedShapeKey(const MlssConvolutionRequest& r, const MlssContext& context)
{
    MlssGemmBasedShapeKey key{};
    if (context.Adapter) {
        const VANTO::MlPlatformWords codes = VANTO::MlPlatformWordsOf(*context.Adapter);
        // Family 1210 is keyed as 33, so both find the same entries. The tier counts only for core
        // family 12, and without an adapter both slots stay 0.
        key[0] = std::uint64_t(std::int64_t(codes.productFamily == 1210 ? 33 : codes.productFamily));
        key[1] = codes.coreFamily == 12 ? std::uint64_t(std::int64_t(codes.gpuTier)) : 0;
    }
    key[2] = r.Input.DimensionCount;
    key[3] = r.Input.Size[1];
    key[4] = r.Input.Size[2];
    key[5] = r.Input.Size[3];
    key[6] = r.Output.Size[1];
    key[7] = r.Filter.Size[2];
    key[8] = r.Filter.Size[3];
    key[9] = r.Stride[0];
    key[10] = r.Stride[1];
    key[11] = r.Dilation[0];
    key[12] = r.Dilation[1];
    key[13] = r.StartPadding[0];
    key[14] = r.StartPadding[1];
    key[15] = MlssTypeCode(r.Input.TypeBit);
    return key;
}

MlssShaderHandle* SelectConvolutionShader(const MlssContext& context, const ConvolutionDesc& desc)
{
    // The shaders divide by the group count.
    if (!CheckMlssConvolutionAttributes(desc.Attributes) || !ConvolutionTensorsFit(desc) ||
        desc.Attributes.GroupCount == 0)
        return nullptr;
    MlssConvolutionRequest request;
    FillConvolutionRequest(request, desc);
    DeriveConvolutionRequest(request);

    const MlssSelectorLists& lists = GetMlssSelectorLists();
    if (request.GemmbasedEligible == 1 && context.EnableGemmbasedConvolution == 1) {
        bool taken = true;
        // A filter with a non-zero flags class takes this path only as a 1x1 convolution and skips
        // the table; other filters need a table entry when the table is enabled, and pass freely
        // when it is not.
        if (request.Filter.FlagsClass != 0) {
            taken = request.Is1x1 == 1;
        } else if (context.EnableGemmbasedConvolutionHashTable == 1) {
            const MlssGemmBasedShapeKey key = MakeMlssGemmBasedShapeKey(request, context);
            taken = MlssGemmBasedShapeTable().count(HashMlssShapeKey(key.data(), key.size())) != 0;
        }
        if (taken) {
            MlssGemmRequest gemm;
            BuildGemmRequestFromConvolution(gemm, request);
            MlssCapabilityMask mask;
            BuildGemmRequirementMask(mask, gemm);
            DeriveGemmRequest(gemm);
            // Only the first accepting selector gets a try. If it returns no handle, or one
            // without a shader, which is freed here, the search falls through to the plain
            // convolution list.
            for (const GemmbasedConvolutionSelector* s : lists.GemmbasedConvolutionSelectors) {
                if (!s->Accepts(gemm, mask, request, context)) continue;
                if (MlssShaderHandle* handle = s->CreateShader(gemm, request, context)) {
                    if (handle->shader) return handle;
                    FreeMlssShaderHandle(&context, handle);
                }
                break;
            }
        }
    }
    MlssCapabilityMask mask;
    BuildConvolutionRequirementMask(mask, request);
    // List order is priority: the first accepting selector's result is returned as it is, even
    // when null, and later ones are not asked.
    for (const ConvolutionShaderSelector* s : lists.ConvolutionSelectors) {
        if (s->Accepts(request, mask, context)) return s->CreateShader(request, context);
    }
    return nullptr;
}

}  // namespace MLSS
