/*
 * Chooses which kernel class runs a convolution and records the choice with its parameter block.
 * CreateConvolutionKernels tries the classes in a fixed order: for four dimensions a GEMM-based
 * kernel or Winograd, then the GEMM-like kernel for listed shapes, and finally BfyxOsIyxOsv16 for
 * whatever is still undecided. The predicates above it judge layouts, packing and shapes.
 * selection.Kind carries the progress from step to step: a later class is tried only while it is
 * None, and its final value decides which argument words are copied into the kernel record.
 */
#include "ml/ConvolutionChoice.h"

#include "metacommands/MlDebugPrint.h"
#include "metacommands/TensorDesc.h"
#include "ml/ConvolutionKernelClasses.h"
#include "ml/ConvolutionParams.h"
#include "ml/ShapeKeys.h"
#include "mlss/GemmKernel.h"
#include "mlss/TuningTables.h"

#include <algorithm>
#include <cstring>

namespace VANTO {

namespace {

// Render-core families above this one run the GEMM-like kernel on its listed shapes.
constexpr std::int32_t kGemmLikeRenderCoreFamily = 12;

using KernelClass = std::uint32_t (*)(ConvolutionDesc&, ConvolutionKernelRecord&, ConvolutionParamBlock&, float&,
                                      float);

// Tries one kernel class on a fresh work record; on success the block and the record are the choice.
bool TryKernelClass(KernelClass select, std::uint32_t trialKind, std::uint32_t kind, std::uint32_t words,
                    ConvolutionDesc& desc, ConvolutionKernelRecord& convKernel, ConvolutionKernelSelection& selection)
{
    // The trial works on local copies, so a refusal leaves selection and convKernel as they were.
    // desc is shared, however: TrialAlgorithmKind, and whatever the class writes there, stays for
    // the next attempt.
    ConvolutionKernelRecord work;
    InitMlKernelRecord(work);
    ConvolutionParamBlock block{};
    float priority = 0.0f;
    desc.TrialAlgorithmKind = trialKind;
    if (select(desc, work, block, priority, 0.0f) == 0) {
        return false;
    }
    // Only the words this kind uses are copied; the rest of selection.Params keeps its earlier
    // content.
    std::memcpy(selection.Params, block, words * sizeof block[0]);
    selection.Kind = kind;
    convKernel = work;
    return true;
}

// The scalar word each kind's block carries for the kernel's argument list.
std::uint32_t ScalarWordOf(std::uint32_t kind)
{
    switch (kind) {
    case ConvolutionAlgorithm::BfyxOsIyxOsv16:
        return BfyxWord::Scalar;
    case ConvolutionAlgorithm::GemmLike:
        return GemmLikeWord::Scalar;
    // Both Winograd kinds share this word, and so would any kind not listed above.
    default:
        return WinogradWord::Scalar;
    }
}

std::uint64_t Layout(const TensorDesc& t) { return t.GetLayout(); }

}  // namespace

// NCHW demands exact strides, while NHWC sets only upper limits on all but the channel stride.
// Other layouts, broadcast tensors and dimension counts besides 4 and 5 give 0, because GetLayout
// reports None for them.
std::uint32_t IsTensorPacked(const TensorDesc& t)
{
    const std::uint64_t n = t.DimensionCount;
    if (n == 0 || n > kMaxTensorDimensions) {
        return 0;
    }
    const auto& size = t.Size;
    const auto& stride = t.Stride;
    switch (Layout(t)) {
    case TensorLayout::NCHW:
        if (stride[n - 1] != 1) {
            return 0;
        }
        for (std::uint64_t i = n - 1; i >= 1; --i) {
            // Sizes 1, 3, 4, 5 need strides 60, 20, 5, 1. A size-1 dimension whose stride was left
            // at 0 fails here, even though GetLayout ignores it.
            if (stride[i - 1] != stride[i] * size[i]) {
                return 0;
            }
        }
        return 1;
    case TensorLayout::NHWC: {
        if (n < 4 || stride[1] != 1 || stride[n - 1] > size[1]) {
            return 0;
        }
        if (n == 4) {
            // Sizes 2, 3, 4, 5 with strides 60, 1, 15, 3 pass: the row stride may be at most 5 x 3
            // = 15. Padding rows to 16 makes the tensor unpacked.
            if (stride[2] > size[3] * stride[3]) {
                return 0;
            }
        } else if (stride[3] > size[4] * stride[4] || stride[2] > size[3] * stride[3]) {
            return 0;
        }
        return stride[0] <= size[2] * stride[2] ? 1 : 0;
    }
    default:
        return 0;
    }
}

std::uint32_t UseMaskPadding(const ConvolutionDesc& d)
{
    // Sizes are compared by their low 32 bits only.
    const auto low = [](std::uint64_t v) { return static_cast<std::uint32_t>(v); };
    const auto& in = d.InputDesc.Size;
    const auto& out = d.OutputDesc.Size;
    const std::uint64_t filterLayout = Layout(d.FilterDesc);
    // Needs an output as large as the input in the last two dimensions, both at least 33. The
    // indices mean height and width only with four dimensions, and the caller uses the result only
    // then.
    return d.PaddingRequired == 1 && low(in[3]) == low(out[3]) && low(in[2]) == low(out[2]) && low(in[2]) > 32 &&
                   low(in[3]) > 32 && Layout(d.InputDesc) == TensorLayout::NCHW &&
                   (filterLayout == TensorLayout::NCHW || filterLayout == TensorLayout::NHWC)
               ? 1
               : 0;
}

std::uint32_t UseGemmBasedConvolution(const ConvolutionDesc& d, const MlPlatformWords& platform)
{
    const ConvolutionAttributes& a = d.Attributes;
    if (Layout(d.InputDesc) != TensorLayout::NCHW || Layout(d.FilterDesc) != TensorLayout::NCHW ||
        Layout(d.OutputDesc) != TensorLayout::NCHW) {
        return 0;
    }
    if (d.InputDesc.Size[0] != 1 || a.GroupCount != 1 || a.Mode != 1 || a.Direction != 0 || a.Stride[0] != 1 ||
        a.Stride[1] != 1) {
        return 0;
    }
    // GetLayout accepts gaps between rows or planes, so the NCHW test above does not replace this
    // one.
    if (!IsTensorPacked(d.FilterDesc) || !IsTensorPacked(d.InputDesc) || !IsTensorPacked(d.OutputDesc)) {
        return 0;
    }
    const std::uint64_t dims = std::min<std::uint64_t>(d.InputDesc.DimensionCount, kMaxTensorDimensions);
    if (std::any_of(a.OutputPadding, a.OutputPadding + dims, [](std::uint64_t p) { return p != 0; })) {
        return 0;
    }
    if (d.InputDesc.DataType != 0) {
        return 0;
    }
    if (d.FilterDesc.Flags != 0) {
        // The filter comes at initialisation: the tuned GEMM kernels decide on the matrix sizes.
        if (IsPlain1x1Convolution(d) == 0) {
            return 0;
        }
        // The convolution is seen as a matrix product: M filters, N output positions, K input
        // channels per filter. A 64x32x1x1 filter with a 56x56 output gives M = 64, N = 3136, K =
        // 32. One fitting tuned shape is enough.
        const std::uint64_t m = d.FilterDesc.Size[0];
        const std::uint64_t n = d.OutputDesc.Size[2] * d.OutputDesc.Size[3];
        const std::uint64_t k = d.FilterDesc.Size[1];
        MlDebugPrint("GemmBasedConv:: M=%d, N=%d, K=%d", static_cast<std::int32_t>(m), static_cast<std::int32_t>(n),
                     static_cast<std::int32_t>(k));
        return GemmShapeFits2x16x4(m, n, k) || GemmShapeFits2x16(m, n, k) || GemmShapeFits1x16(m, n, k) ? 1 : 0;
    }
    // A filter supplied at execution is judged by table instead, and the lookup compares just the
    // hash. Any change to the key's fields or to the hash must be matched in the table.
    const std::uint64_t key = HashGemmBasedShapeKey(MakeGemmBasedShapeKey(d, platform));
    return GemmBasedShapeTable().count(key) != 0 ? 1 : 0;
}

std::uint64_t GetExpand2ColBufferSize(const ConvolutionDesc& d)
{
    // Each output position takes one column of filter height x filter width x input channels
    // elements. With 2-byte elements, a 3x3 output, a 1x1 filter and 3 channels that is 54 bytes,
    // rounded up to 56. An unknown data type gives 0.
    const std::uint64_t bytes = GetTensorDataTypeSize(d.InputDesc.DataType) * d.OutputDesc.Size[2] *
                                d.OutputDesc.Size[3] * d.FilterDesc.Size[2] * d.FilterDesc.Size[3] *
                                d.InputDesc.Size[1];
    return (bytes + 3) / 4 * 4;
}

// The caller must pass selection.Kind as None; it is not reset here, and another value would skip
// the later attempts. Returns 0 when no class accepts the convolution.
std::uint32_t CreateConvolutionKernels(ConvolutionDesc& desc, ConvolutionKernelRecord& convKernel,
                                       ConvolutionKernelSelection& selection, const MlPlatformWords& platform)
{
    // Both answers are taken before any kernel class runs, since the classes receive desc by
    // non-const reference.
    const std::uint32_t maskPadding = UseMaskPadding(desc);
    const bool winogradLayoutsFit = Layout(desc.InputDesc) == TensorLayout::NHWC && IsTensorPacked(desc.OutputDesc) &&
                                    (desc.BiasDesc.IsNull != 0 || IsTensorPacked(desc.BiasDesc));
    if (desc.InputDesc.DimensionCount == 4) {
        // The two branches cannot compete: the GEMM-based path needs an NCHW input and Winograd an
        // NHWC one.
        if (UseGemmBasedConvolution(desc, platform)) {
            CreateGemmBasedConvolutionKernel(desc, convKernel, selection);
        } else if (IsWinogradConvolutionEligible(desc, desc.FilterDesc, desc.BiasDesc, desc.OutputDesc,
                                                 desc.Attributes) &&
                   winogradLayoutsFit) {
            TryKernelClass(SelectWinogradConvKernel, ConvolutionAlgorithm::Winograd6x3,
                           ConvolutionAlgorithm::Winograd6x3, kWinogradBlockWords, desc, convKernel, selection);
        }
        if (selection.Kind == ConvolutionAlgorithm::None) {
            // Set only once the first two classes are out, and before the shape key is built and
            // the remaining classes read desc. With five dimensions MaskRequired keeps the
            // caller's value.
            desc.MaskRequired = maskPadding;
            const ShapeTable& table = ConvShapeTable();
            const auto listed = table.find(HashConvShapeKey(MakeConvShapeKey(desc)));
            // A listed shape is not enough: its value must name the GEMM-like kernel, and the
            // family must be 13 or higher. If the class still refuses, the fallback below takes
            // over.
            if (listed != table.end() && listed->second == kGemmLikeShapeValue &&
                platform.renderCoreFamily > kGemmLikeRenderCoreFamily) {
                TryKernelClass(SelectGemmLikeConvKernel, ConvolutionAlgorithm::GemmLike,
                               ConvolutionAlgorithm::GemmLike, kGemmLikeBlockWords, desc, convKernel, selection);
            }
        }
    }
    if (selection.Kind == ConvolutionAlgorithm::None) {
        TryKernelClass(SelectBfyxOsIyxOsv16Kernel, ConvolutionAlgorithm::BfyxOsIyxOsv16,
                       ConvolutionAlgorithm::BfyxOsIyxOsv16, kBfyxBlockWords, desc, convKernel, selection);
    }
    // Must follow the attempts, because a successful TryKernelClass replaces the whole record and
    // would wipe the kind and the extra words.
    convKernel.algorithmKind = selection.Kind;
    switch (selection.Kind) {
    case ConvolutionAlgorithm::BfyxOsIyxOsv16:
    case ConvolutionAlgorithm::GemmLike:
    case ConvolutionAlgorithm::Winograd2x3:
    case ConvolutionAlgorithm::Winograd6x3:
        convKernel.extraWords.assign(1, selection.Params[ScalarWordOf(selection.Kind)]);
        break;
    case ConvolutionAlgorithm::GemmBased: {
        GemmParamBlock gemm;
        // The GEMM-based kind keeps a differently shaped block in the same storage, so it is read
        // back through its own type and passes a run of kGemmArgWords words instead of one scalar.
        std::memcpy(&gemm, selection.Params, sizeof gemm);
        convKernel.extraWords.assign(gemm.args, gemm.args + kGemmArgWords);
        break;
    }
    default:
        break;
    }
    return selection.Kind != ConvolutionAlgorithm::None ? 1 : 0;
}

std::uint32_t CreateConvolutionKernels(ConvolutionDesc& desc, ConvolutionKernelRecord& convKernel,
                                       ConvolutionKernelSelection& selection, const Adapter& adapter)
{
    return CreateConvolutionKernels(desc, convKernel, selection, MlPlatformWordsOf(adapter));
}

}  // namespace VANTO
