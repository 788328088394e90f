// The convolution's filter reorders: the generic layout reorder, the Winograd filter transform and the
// reorder into the Kelp 1x1 layout. The generic and the Winograd texts keep one source hash each.
#include "core/Exception.h"
#include "kernels/MlTexts.h"
#include "metacommands/MetaCommandValidation.h"
#include "ml/ConvolutionOptions.h"
#include "ml/KelpConvolution.h"
#include "mlss/EmbeddedSource.h"
#include "mlss/HelperKernelSources.h"
#include "mlss/HelperKernels.h"
#include "mlss/MlKernelCache.h"

#include <cstdint>

namespace VANTO {

using namespace helper_kernels;

namespace {

// The layout reaches the kernel through its options, so extraWords is cleared in case the caller's
// record still holds some. 64 filters of 32 x 3 x 3 with a SubGroupSize of 16 run 4 x 32 x 9
// groups.
void CreateGenericReorder(Device& device, const ConvolutionDesc& desc, const ReorderedFilterLayout& layout,
                          MlKernelRecord& record)
{
    // variantFlag is not consulted: this reorder has no binaries.
    SetEmbeddedSource<kernels::ml_text::ReorderWeights>(record);
    const std::uint64_t* size = desc.FilterDesc.Size;
    SetThreadGroups(record, CeilDiv(size[0], layout.SubGroupSize), size[1], size[2] * size[3]);
    record.extraWords.clear();
    LookUpOrCompileMlKernel(device, record, &layout, sizeof layout,
                            [&](std::string& options) { options = BuildWeightReorderOptions(layout); });
}

// One binary per type pair: half to half, float to half and float to float. A Float16 input
// ignores fp32Weights.
const kernels::PlaceholderBlob& WinogradReorderBinary(std::uint64_t inputType, std::uint32_t fp32Weights)
{
    if (inputType == MlDataType::Float16) {
        return kernels::MlReorderWeightsWinograd2Device11;
    }
    return fp32Weights == 0 ? kernels::MlReorderWeightsWinograd3Device11 : kernels::MlReorderWeightsWinograd1Device11;
}

void CreateWinogradReorder(Device& device, const ConvolutionDesc& desc, const ReorderedFilterLayout& layout,
                           MlKernelRecord& record)
{
    std::string options;
    SetEmbeddedSource<kernels::ml_text::ReorderWeightsWinograd>(record);
    const std::uint64_t inputType = desc.InputDesc.DataType;
    // The embedded text is set in either case, and a binary is taken only if the record's flag and
    // the input type both allow it. This path reads the types from desc while the text path below
    // reads them from layout, so the two have to agree.
    const bool binary = record.variantFlag != 0 && HasBinaryFor(inputType);
    if (binary) {
        TakeBinary(record, WinogradReorderBinary(inputType, desc.Fp32Weights), options);
    }
    const std::uint64_t* size = desc.FilterDesc.Size;
    const std::uint64_t columns = size[0] * size[1];
    // 64 filters with 32 inputs are 2048 columns, which at a SubGroupSize of 16 makes 128 groups
    // for each filter row.
    SetThreadGroups(record, 1, size[2], CeilDiv(columns, layout.SubGroupSize));
    // A positional list, so its order must not change. The first word is the transformed width,
    // the same 8 or 4 that the Winograd convolution uses as KCOLSW.
    record.extraWords = {layout.Kind == ReorderKind::Winograd6x3 ? 8u : 4u,
                         layout.Input0FeatureNum,
                         layout.Input0OfmPitch,
                         layout.Input0IfmPitch,
                         layout.Input0XPitch,
                         layout.Input0YPitch,
                         layout.OutputOffset,
                         layout.OutputFeatureNum,
                         layout.OutputSizeX,
                         layout.OutputSizeY};
    if (!binary) {
        if (layout.Fp16 == 1) {
            options += " -DINPUT0_TYPE=half -DOUTPUT_TYPE=half";
        } else {
            options += layout.Fp32Weights == 0 ? " -DINPUT0_TYPE=float -DOUTPUT_TYPE=half"
                                               : " -DINPUT0_TYPE=float -DOUTPUT_TYPE=float";
        }
    }
    LookUpOrCompileMlKernel(device, record, options);
}

}  // namespace

// Sends a layout to its reorder by kind. The first test is a numeric range, so a kind inserted
// between its two ends would be treated as generic. A kind that matches neither branch throws.
void CreateWeightReorderKernel(Device& device, const ConvolutionDesc& desc, const ReorderedFilterLayout& layout,
                               MlKernelRecord& record)
{
    if (layout.Kind >= ReorderKind::OsIyxOsv16 && layout.Kind <= ReorderKind::Image2dWeightsC1BFyx) {
        CreateGenericReorder(device, desc, layout, record);
    } else if (layout.Kind == ReorderKind::Winograd2x3 || layout.Kind == ReorderKind::Winograd6x3) {
        CreateWinogradReorder(device, desc, layout, record);
    } else {
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
}

// Returns 0 and leaves the record untouched for other reorder kinds, and 1 once the record is
// filled. It needs no convolution description, because types, offsets and block sizes come from
// the parameters held by the selection.
std::uint32_t CreateKelpWeightReorderKernel(Device& device, const ConvolutionKernelSelection& selection,
                                            MlKernelRecord& record, std::uint32_t reorderKind)
{
    if (reorderKind != ReorderKind::Kelp1x1) {
        return 0;
    }
    const KelpConvolutionParams* p = KelpParamsOf(selection);
    if (p == nullptr) {
        Throw(E_INVALIDARG);   // a kind-11 selection always holds its object
    }
    std::string options;
    SetEmbeddedSource<kernels::ml_text::ReorderWeightsKelp1x1>(record);
    const bool binary = record.variantFlag != 0 && HasBinaryFor(p->InputType);
    if (binary) {
        TakeBinary(record,
                   p->InputType == MlDataType::Float16 ? kernels::MlReorderWeightsKelp1x1SecondDevice11
                                                       : kernels::MlReorderWeightsKelp1x1FirstDevice11,
                   options);
    }
    // The seventh word is the element size in bytes: 2 for Float16, and 4 for whatever else
    // arrives.
    record.extraWords = {p->WeightOffset, p->InputChannels, p->OutputChannels, p->OcBlock,
                         p->KernelSize,   p->WeightIcBlock, p->InputType == MlDataType::Float16 ? 2u : 4u,
                         p->DpasDepth};
    // The type defines belong to the text path alone; both paths then share the lookup below.
    if (!binary) {
        AppendDefineOption(options, "INPUT_TYPE", GetKernelTypeName(p->InputType));
        AppendDefineOption(options, "OUTPUT_TYPE", GetKernelTypeName(p->OutputType));
    }
    LookUpOrCompileMlKernel(device, record, options);
    // The selection's reorder dispatch; a missing entry counts as 1.
    const auto groups = [&](std::size_t i) { return i < p->ReorderDispatch.size() ? p->ReorderDispatch[i] : 1u; };
    // Set after the lookup, so these counts play no part in it. A ReorderDispatch of {4, 2} runs 4
    // x 2 x 1 groups.
    SetThreadGroups(record, groups(0), groups(1), groups(2));
    return 1;
}

}  // namespace VANTO
