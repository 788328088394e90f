#include "mlss/GemmKernel.h"

#include "kernels/MlTexts.h"
#include "metacommands/MetaCommandValidation.h"
#include "metacommands/MlDebugPrint.h"
#include "mlss/EmbeddedSource.h"
#include "mlss/OptionStream.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

namespace text = kernels::ml_text;

constexpr std::uint64_t kTranspose = 1;

std::uint32_t Word(std::uint64_t value) { return static_cast<std::uint32_t>(value); }
std::uint32_t Bits(float value) { return MLSS::FloatWord(value); }
std::uint32_t CeilDiv(std::uint32_t a, std::uint32_t b) { return (a + b - 1) / b; }

// Entries a dimension count names: indices it cannot name (counts below or above what the kernels take)
// read 0, so no shape reaches outside the arrays.
std::uint64_t SizeAt(const TensorDesc& t, std::uint64_t i) { return i < kMaxTensorDimensions ? t.Size[i] : 0; }
std::uint64_t StrideAt(const TensorDesc& t, std::uint64_t i) { return i < kMaxTensorDimensions ? t.Stride[i] : 0; }
// Stride[n - back] of a tensor of n dimensions.
std::uint64_t StrideBack(const TensorDesc& t, std::uint64_t back)
{
    return t.DimensionCount >= back ? StrideAt(t, t.DimensionCount - back) : 0;
}
std::uint64_t SizeBack(const TensorDesc& t, std::uint64_t back)
{
    return t.DimensionCount >= back ? SizeAt(t, t.DimensionCount - back) : 0;
}

bool CPresent(const GemmDesc& desc) { return desc.CDesc.IsNull == 0; }
bool Managed(const TensorDesc& t) { return t.Flags == kTensorFlagManaged; }

using SetSource = void (*)(MlKernelRecord&);

// A GEMM kernel and its tile: local width and height, output columns and rows per work item.
struct GemmKernelRow {
    SetSource set;
    const char* message;
    std::uint32_t lw, lh, cn, rm;
};

constexpr GemmKernelRow kGemm2x16x4{&SetEmbeddedSource<text::GemmNN2x16x4Ff>,
                                    "Gemm Kernel: g_Gemm_GenericNN_2x16x4_ff_OCL", 8, 4, 2, 16};
constexpr GemmKernelRow kGemm2x16{&SetEmbeddedSource<text::GemmNN2x16Ff>, "Gemm Kernel: g_Gemm_GenericNN_2x16_ff_OCL",
                                  8, 1, 2, 16};
constexpr GemmKernelRow kGemm1x16{&SetEmbeddedSource<text::GemmNN1x16Ffx>,
                                  "Gemm Kernel: g_Gemm_GenericNN_1x16_ffx_OCL", 16, 1, 1, 16};
constexpr GemmKernelRow kGemmNNsp{&SetEmbeddedSource<text::GemmBufferNNSp>, "Gemm Kernel: g_DLGemmGenericNNsp_OCL", 8,
                                  4, 4, 8};
constexpr GemmKernelRow kGemmNN{&SetEmbeddedSource<text::GemmBufferNN>, "Gemm Kernel: g_DLGemmGenericNN_OCL", 8, 4, 4,
                                8};
constexpr GemmKernelRow kGemmNT{&SetEmbeddedSource<text::GemmBufferNT>, "Gemm Kernel: g_DLGemmGenericNT_OCL", 8, 16, 1,
                                8};
constexpr GemmKernelRow kGemmTN{&SetEmbeddedSource<text::GemmBufferTN>, "Gemm Kernel: g_DLGemmGenericTN_OCL", 8, 4, 4,
                                8};
constexpr GemmKernelRow kGemmTT{&SetEmbeddedSource<text::GemmBufferTT>, "Gemm Kernel: g_DLGemmGenericTT_OCL", 8, 4, 4,
                                8};
constexpr GemmKernelRow kGemmHalf{&SetEmbeddedSource<text::DLGemmGenericNN4x4x8Hhx>,
                                  "Gemm Kernel: g_DLGemmGenericNN_4x4x8_hhx_OCL", 16, 4, 4, 8};

// The tuned kernels a convolution with a managed filter may take, in order of preference.
struct TunedRow {
    bool (*fits)(std::uint64_t, std::uint64_t, std::uint64_t);
    const GemmKernelRow* row;
};
constexpr TunedRow kTuned[] = {
    {GemmShapeFits2x16x4, &kGemm2x16x4},
    {GemmShapeFits2x16, &kGemm2x16},
    {GemmShapeFits1x16, &kGemm1x16},
};

struct GemmSizes {
    std::uint32_t m, n, k;
};

GemmSizes SizesOf(const GemmDesc& desc)
{
    const std::uint64_t d = desc.OutputDesc.DimensionCount;
    const bool usual = d >= 2 && d <= 4;
    const std::uint64_t last = usual ? d - 1 : 4;
    const std::uint64_t row = usual ? d - 2 : 3;
    const std::uint64_t kIndex = desc.Attributes.ATransform == kTranspose ? row : last;
    return {Word(SizeAt(desc.OutputDesc, row)), Word(SizeAt(desc.OutputDesc, last)), Word(SizeAt(desc.ADesc, kIndex))};
}

// The activation terms of both blocks: 18, 1.0 and 0.0 when absent.
void ActivationTerms(const GemmDesc& desc, std::uint32_t& code, float& m, float& n)
{
    const ActivationDesc& a = desc.Attributes.Activation;
    const bool present = a.IsNull == 0;
    code = present ? Word(a.Function) : ActivationFunction::NoActivation;
    m = present ? a.Params.first : 1.0f;
    n = present ? a.Params.second : 0.0f;
}

// Element offsets of the operands kept in the persistent resource: C, then A, then B, each its span
// rounded up to 64 bytes.
struct OperandOffsets {
    std::uint32_t a = 0, b = 0;
};

std::uint64_t RoundedBytes(const TensorDesc& t)
{
    return (GetTensorElementSpan(t) * GetTensorDataTypeSize(t.DataType) + 63) & ~std::uint64_t{63};
}

std::uint32_t ElementsIn(std::uint64_t bytes, const TensorDesc& t)
{
    const std::uint64_t element = GetTensorDataTypeSize(t.DataType);
    return element != 0 ? Word(bytes / element) : 0;
}

OperandOffsets ManagedOffsets(const GemmDesc& desc)
{
    const std::uint64_t cBytes = CPresent(desc) && Managed(desc.CDesc) ? RoundedBytes(desc.CDesc) : 0;
    const std::uint64_t aBytes = Managed(desc.ADesc) ? RoundedBytes(desc.ADesc) : 0;
    OperandOffsets offsets;
    offsets.a = Managed(desc.ADesc) ? ElementsIn(cBytes, desc.ADesc) : 0;
    offsets.b = Managed(desc.BDesc) ? ElementsIn(cBytes + aBytes, desc.BDesc) : 0;
    return offsets;
}

const GemmKernelRow* ChooseGemmKernel(const GemmDesc& desc, const GemmSizes& s, std::uint32_t fromConvolution)
{
    const GemmAttributes& a = desc.Attributes;
    if (a.Precision == MlDataType::Float16) {
        return a.ATransform == 0 && a.BTransform == 0 && desc.CDesc.IsNull != 1 ? &kGemmHalf : nullptr;
    }
    if (a.ATransform == 0 && a.BTransform == 0) {
        if (fromConvolution == 1 && desc.ADesc.Flags != 0) {
            for (const TunedRow& tuned : kTuned) {
                if (tuned.fits(s.m, s.n, s.k)) {
                    return tuned.row;
                }
            }
            return nullptr;
        }
        return (s.m | s.n) % 32 == 0 && s.k % 16 == 0 ? &kGemmNNsp : &kGemmNN;
    }
    if (a.ATransform == 0 && a.BTransform == 1) {
        return &kGemmNT;
    }
    if (a.ATransform == 1 && a.BTransform == 0) {
        return &kGemmTN;
    }
    return &kGemmTT;
}

void SetGemvN(const GemmDesc& desc, MlKernelRecord& record)
{
    if (desc.Attributes.Precision == MlDataType::Float32) {
        SetEmbeddedSource<text::GemvNSubgroup1x64FfSimd16>(record);
    } else {
        SetEmbeddedSource<text::GemvNSubgroup1x64OddHhSimd16>(record);
    }
}

void AppendActivation(MLSS::OptionStream& s, std::uint32_t code, float m, float n)
{
    if (code != ActivationFunction::NoActivation) {
        s.Text(" -D" + GetActivationFunctionName(code)).Define("NL_M", m).Define("NL_N", n);
    }
}

// ALPHA 1 only for exactly 1.0, BETA 0 only for exactly 0.0: a NaN gives 0 and 1.
void AppendScaleTerms(MLSS::OptionStream& s, std::uint32_t cTerm, float alpha, float beta)
{
    s.Define("C_TERM", cTerm).Define("ALPHA", alpha == 1.0f ? 1 : 0).Define("BETA", beta == 0.0f ? 0 : 1);
}

}  // namespace

std::uint32_t CreateGemmKernel(const GemmDesc& desc, MlKernelRecord& record, GemmKernelSelection& selection,
                               std::uint32_t& swapped, std::uint32_t gemmOnly)
{
    MlKernelRecord work;
    InitMlKernelRecord(work);
    GemmParamBlock gemm{};
    if (SelectGemmKernel(desc, work, gemm, gemmOnly) != 0) {
        std::memcpy(selection.Params, &gemm, sizeof gemm);
        selection.Kind = GemmKernelKind::Gemm;
        record = work;
    }
    if (gemmOnly == 0) {
        GemvParamBlock gemv{};
        if (SelectGemvKernel(desc, work, gemv, swapped) != 0) {
            std::memcpy(selection.Params, &gemv, sizeof gemv);
            selection.Kind = GemmKernelKind::Gemv;
            record = work;
        }
    }
    switch (selection.Kind) {
    case GemmKernelKind::Gemm:
        record.extraWords.assign(selection.Params + 11, selection.Params + 11 + kGemmArgWords);
        return 1;
    case GemmKernelKind::Gemv:
        record.extraWords.assign(selection.Params + 6, selection.Params + 6 + kGemvArgWords);
        return 1;
    default:
        return 0;
    }
}

std::uint32_t SelectGemmKernel(const GemmDesc& desc, MlKernelRecord& record, GemmParamBlock& params,
                               std::uint32_t fromConvolution)
{
    const GemmAttributes& a = desc.Attributes;
    if (a.Precision != MlDataType::Float32 && a.Precision != MlDataType::Float16) {
        return 0;
    }
    const GemmSizes s = SizesOf(desc);
    // The defaults stay where a convolution's shape fits no tuned kernel; the convolution's choice has
    // checked the same heuristics before, so it does not come here then.
    GemmKernelRow tile{nullptr, nullptr, 8, 4, 4, 8};
    if (const GemmKernelRow* row = ChooseGemmKernel(desc, s, fromConvolution); row != nullptr) {
        tile = *row;
        tile.set(record);
        MlDebugPrintArgs0(tile.message);
    } else if (a.Precision == MlDataType::Float16) {
        return 0;
    }
    record.threadGroupsX = CeilDiv(CeilDiv(s.n, tile.cn), tile.lw);
    record.threadGroupsY = CeilDiv(CeilDiv(s.m, tile.rm), tile.lh);
    record.threadGroupsZ = 1;

    params = {};
    params.fp16 = a.Precision == MlDataType::Float16 ? 1 : 0;
    params.subGroupSize = tile.lw;
    params.localWidth = tile.lw;
    params.localDepth = 1;
    ActivationTerms(desc, params.activation, params.nlM, params.nlN);
    params.cTerm = CPresent(desc) ? 1 : 0;
    params.alpha = a.Alpha;
    params.beta = a.Beta;
    const TensorDesc& c = desc.CDesc;
    params.cBroadcastX = CPresent(desc) && c.DimensionCount != 0 && StrideBack(c, 1) == 0 && SizeBack(c, 1) != 1;
    FillGemmArgWords(params.args, desc);
    return 1;
}

std::uint32_t SelectGemvKernel(const GemmDesc& desc, MlKernelRecord& record, GemvParamBlock& params,
                               std::uint32_t& swapped)
{
    const GemmAttributes& a = desc.Attributes;
    if (a.Precision != MlDataType::Float32 && a.Precision != MlDataType::Float16) {
        return 0;
    }
    const std::uint64_t d = desc.OutputDesc.DimensionCount;
    const bool usual = d >= 2 && d <= 4;
    GemvDispatch dispatch;
    if (SelectGemvVariant(desc, usual ? Word(d - 1) : 4, usual ? Word(d - 2) : 3, dispatch, record, swapped) == 0) {
        return 0;
    }
    record.threadGroupsX = 1;
    record.threadGroupsY = dispatch.globalY;
    record.threadGroupsZ = Word(desc.OutputDesc.Size[0]) * Word(desc.OutputDesc.Size[1]);

    params = {};
    ActivationTerms(desc, params.activation, params.nlM, params.nlN);
    params.cTerm = CPresent(desc) ? 1 : 0;
    params.alpha = a.Alpha;
    params.beta = a.Beta;
    FillGemvArgWords(params.args, desc, dispatch);
    return 1;
}

std::uint32_t SelectGemvVariant(const GemmDesc& desc, std::uint32_t j, std::uint32_t i, GemvDispatch& dispatch,
                                MlKernelRecord& record, std::uint32_t& swapped)
{
    const TensorDesc& A = desc.ADesc;
    const TensorDesc& B = desc.BDesc;
    const TensorDesc& O = desc.OutputDesc;
    const GemmAttributes& a = desc.Attributes;
    const bool aMatrix = (SizeAt(A, j) != 1 && SizeAt(A, i) != 1) || (a.ATransform == 0 && A.Size[2] != 1 && A.Size[3] == 1);
    const bool bMatrix = (SizeAt(B, j) != 1 && SizeAt(B, i) != 1) || (a.BTransform == 0 && B.Size[2] == 1 && B.Size[3] != 1);

    std::uint64_t count = 0;
    if (aMatrix && bMatrix) {
        return 0;
    }
    if (aMatrix && a.ATransform == kTranspose) {
        return 0;
    }
    if (aMatrix && a.BTransform == kTranspose) {
        if (a.Precision != MlDataType::Float32) {
            return 0;
        }
        SetEmbeddedSource<text::GemvTSubgroup16x2FfSimd16>(record);
        dispatch.sizes[0] = SizeAt(A, i);
        dispatch.sizes[1] = SizeAt(B, j);
        dispatch.sizes[2] = SizeAt(A, j);
        count = (SizeAt(A, j) - 1) / 2 + 1;
    } else if (aMatrix || !bMatrix) {
        SetGemvN(desc, record);
        dispatch.sizes[0] = SizeAt(O, i);
        dispatch.sizes[1] = SizeAt(O, j);
        dispatch.sizes[2] = SizeAt(A, j);
        count = SizeAt(O, i);
    } else {
        // A vector times a matrix: only as the transposed product, with the operands exchanged.
        if (a.BTransform != kTranspose) {
            return 0;
        }
        swapped = 1;
        dispatch.swapped = 1;
        SetGemvN(desc, record);
        dispatch.sizes[0] = SizeAt(B, i);
        dispatch.sizes[1] = 1;
        dispatch.sizes[2] = SizeAt(B, j);
        count = SizeAt(B, i);
    }
    dispatch.globalY = Word(count);
    return 1;
}

void FillGemmArgWords(std::uint32_t* words, const GemmDesc& desc)
{
    const GemmSizes s = SizesOf(desc);
    const OperandOffsets offsets = ManagedOffsets(desc);
    const bool c = CPresent(desc);
    const std::uint32_t w[kGemmArgWords] = {
        s.m,
        s.n,
        s.k,
        Bits(desc.Attributes.Alpha),
        c ? Bits(desc.Attributes.Beta) : 0,
        offsets.a,
        offsets.b,
        0,
        0,
        Word(StrideBack(desc.ADesc, 2)),
        Word(StrideBack(desc.BDesc, 2)),
        c ? Word(StrideBack(desc.CDesc, 2)) : 0,
        Word(StrideBack(desc.OutputDesc, 2)),
        0,
        s.k,
    };
    std::copy(std::begin(w), std::end(w), words);
}

void FillGemvArgWords(std::uint32_t* words, const GemmDesc& desc, const GemvDispatch& dispatch)
{
    const bool swapped = dispatch.swapped == 1;
    const OperandOffsets offsets = ManagedOffsets(desc);
    const TensorDesc& first = swapped ? desc.BDesc : desc.ADesc;
    const TensorDesc& second = swapped ? desc.ADesc : desc.BDesc;
    const TensorDesc& C = desc.CDesc;
    const TensorDesc& O = desc.OutputDesc;
    const bool c = CPresent(desc);
    const std::uint32_t pitchBack = swapped ? 1 : 2;   // the swapped product reads C and the output by column
    const std::uint32_t w[kGemvArgWords] = {
        Word(dispatch.sizes[0]),
        Word(dispatch.sizes[1]),
        Word(dispatch.sizes[2]),
        Bits(desc.Attributes.Alpha),
        c ? Bits(desc.Attributes.Beta) : 0,
        swapped ? offsets.b : offsets.a,
        swapped ? offsets.a : offsets.b,
        0,
        0,
        Word(StrideBack(first, 2)),
        swapped ? Word(StrideBack(desc.ADesc, 1)) : Word(StrideBack(desc.BDesc, 2)),
        c ? Word(StrideBack(C, pitchBack)) : 0,
        Word(StrideBack(O, pitchBack)),
        Word(SizeBack(O, 3)),
        Word(StrideBack(first, 3)),
        Word(StrideBack(second, 3)),
        c ? Word(StrideBack(C, 3)) : 0,
        Word(StrideBack(O, 3)),
        Word(StrideBack(first, 4)),
        Word(StrideBack(second, 4)),
        c ? Word(StrideBack(C, 4)) : 0,
        Word(StrideBack(O, 4)),
        0,
        Word(dispatch.sizes[2]),
    };
    std::copy(std::begin(w), std::end(w), words);
}

void BuildGemmCommonOptions(const GemmParamBlock& p, std::string& options)
{
    MLSS::OptionStream s;
    s.Define("SUB_GROUP_SIZE", p.subGroupSize)
        .Define("FP16_UNIT_USED", p.fp16)
        .Define("LWG_WIDTH", p.localWidth)
        .Define("LWG_DEPTH", p.localDepth);
    AppendActivation(s, p.activation, p.nlM, p.nlN);
    AppendScaleTerms(s, p.cTerm, p.alpha, p.beta);
    s.Define("C_TERM_X_VALUE_BROADCASTED", p.cBroadcastX);
    options = s.Str();
}

void BuildGemmKernelOptions(const GemmKernelSelection& selection, std::string& options)
{
    if (selection.Kind == GemmKernelKind::Gemm) {
        GemmParamBlock p;
        std::memcpy(&p, selection.Params, sizeof p);
        BuildGemmCommonOptions(p, options);
    } else if (selection.Kind == GemmKernelKind::Gemv) {
        GemvParamBlock p;
        std::memcpy(&p, selection.Params, sizeof p);
        MLSS::OptionStream s;
        AppendActivation(s, p.activation, p.nlM, p.nlN);
        AppendScaleTerms(s, p.cTerm, p.alpha, p.beta);
        options = s.Str();
    }
}

std::uint32_t CreateGemmBasedConvolutionKernel(const ConvolutionDesc& desc, ConvolutionKernelRecord& convKernel,
                                               ConvolutionKernelSelection& selection)
{
    MlDebugPrintArgs0("GemmBasedConvolution Selected");
    GemmDesc gemm{};
    BuildGemmDescFromConvolution(gemm, desc);
    GemmDesc normalised{};
    CopyGemmDesc(normalised, &gemm);

    MlKernelRecord work;
    InitMlKernelRecord(work);
    std::uint32_t swapped = 0;
    GemmKernelSelection gemmSelection;
    const std::uint32_t created = CreateGemmKernel(normalised, work, gemmSelection, swapped, 1);
    if (created != 1 || swapped != 0) {
        return created == 1 ? 1 : 0;
    }
    std::memcpy(selection.Params, gemmSelection.Params, sizeof(GemmParamBlock));
    selection.Kind = ConvolutionAlgorithm::GemmBased;

    convKernel.source = work.source;
    convKernel.sourceLength = work.sourceLength;
    convKernel.sourceHash = work.sourceHash;
    convKernel.sourceKind = work.sourceKind;
    convKernel.threadGroupsX = work.threadGroupsX;
    convKernel.threadGroupsY = work.threadGroupsY;
    convKernel.threadGroupsZ = work.threadGroupsZ;
    convKernel.extraWords = work.extraWords;
    convKernel.reorderKind = 0;
    convKernel.inputTransformKind = IsPlain1x1Convolution(desc) != 0 ? 0 : 1;
    return 1;
}

void SetPackedStrides(TensorDesc& t)
{
    const std::uint64_t n = std::min<std::uint64_t>(t.DimensionCount, kMaxTensorDimensions);
    if (n == 0) {
        return;
    }
    t.Stride[n - 1] = 1;
    for (std::uint64_t k = n - 1; k >= 1; --k) {
        t.Stride[k - 1] = t.Stride[k] * t.Size[k];
    }
}

void BuildGemmDescFromConvolution(GemmDesc& gemm, const ConvolutionDesc& desc)
{
    gemm = {};
    const TensorDesc& input = desc.InputDesc;
    const TensorDesc& filter = desc.FilterDesc;
    const std::uint64_t columns = desc.OutputDesc.Size[3] * desc.OutputDesc.Size[2];
    // A matrix operand: the five leading fields of its tensor, the given sizes, packed strides.
    auto matrix = [](TensorDesc& out, const TensorDesc& from, std::uint64_t s2, std::uint64_t s3, std::uint64_t batch) {
        out.DataType = from.DataType;
        out.Flags = from.Flags;
        out.DimensionCount = from.DimensionCount;
        out.BaseAlignmentInBytes = from.BaseAlignmentInBytes;
        out.PhysicalSizeInElements = from.PhysicalSizeInElements;
        out.Size[0] = 1;
        out.Size[1] = batch;
        out.Size[2] = s2;
        out.Size[3] = s3;
        SetPackedStrides(out);
        std::fill(out.StrideAlignment, out.StrideAlignment + 4, 1);
    };
    if (filter.GetLayout() == TensorLayout::NCHW) {
        matrix(gemm.ADesc, filter, filter.Size[0], filter.Size[1] * filter.Size[2] * filter.Size[3], input.Size[0]);
        matrix(gemm.BDesc, input, gemm.ADesc.Size[3], columns, input.Size[0]);
        matrix(gemm.OutputDesc, desc.OutputDesc, filter.Size[0], columns, input.Size[0]);
    }
    if (desc.BiasDesc.IsNull != 1) {
        // One bias value per output channel, broadcast along the batch and the columns.
        static_cast<TensorDesc&>(gemm.CDesc) = desc.BiasDesc;
        gemm.CDesc.IsNull = desc.BiasDesc.IsNull;
        std::copy(gemm.OutputDesc.Size, gemm.OutputDesc.Size + 4, gemm.CDesc.Size);
        const std::uint64_t channelStride = desc.BiasDesc.Stride[1];
        gemm.CDesc.Stride[0] = 0;
        gemm.CDesc.Stride[1] = 0;
        gemm.CDesc.Stride[2] = channelStride;
        gemm.CDesc.Stride[3] = 0;
        std::fill(gemm.CDesc.StrideAlignment, gemm.CDesc.StrideAlignment + 4, 1);
    } else {
        gemm.CDesc.IsNull = 1;
    }
    const ConvolutionAttributes& c = desc.Attributes;
    GemmAttributes& a = gemm.Attributes;
    a.Precision = c.Precision <= 1 ? c.Precision : 0;
    a.ATransform = 0;
    a.BTransform = 0;
    a.Alpha = 1.0f;
    a.Beta = 1.0f;
    a.Activation = c.Activation;
    a.BindFlags = c.BindFlags;
}

}  // namespace VANTO
