// The convolution metacommand's kernels: the algorithm choice and its kernel, then every helper kernel
// the chosen algorithm needs around it (mask, Winograd parameter block, input transform, filter reorder,
// bias or filter copy), and where their data lies in the persistent and temporary resources.
#include "core/Exception.h"
#include "entry/device/Device.h"
#include "metacommands/MetaCommandKernels.h"
#include "metacommands/MetaCommandValidation.h"
#include "metacommands/MlDebugPrint.h"
#include "ml/ConvolutionBuffers.h"
#include "ml/ConvolutionChoice.h"
#include "ml/ConvolutionOptions.h"
#include "ml/KelpConvolution.h"
#include "ml/ReorderedFilterLayout.h"
#include "mlss/HelperKernels.h"
#include "mlss/MlKernelCache.h"

#include <string>

namespace VANTO {

namespace {

namespace A = ConvolutionAlgorithm;

// The selection's Kelp object goes when the set-up ends, also when a step throws.
struct SelectionRelease {
    ConvolutionKernelSelection& selection;
    ~SelectionRelease() { DestroyConvolutionKernelSelection(selection); }
};

bool BiasManaged(const ConvolutionDesc& d) { return d.BiasDesc.IsNull == 0 && d.BiasDesc.Flags == kTensorFlagManaged; }

void BuildConvolutionKernel(ConvolutionMetaCommand& m, const ConvolutionKernelSelection& selection)
{
    ConvolutionKernelRecord& conv = m.ConvKernel;
    switch (selection.Kind) {
    case 9:
    case 10:
    case 12:
        break;   // built by the selection itself
    case A::Kelp:
        CreateKelpConvolutionKernel(*m.device, conv, selection);
        break;
    default:
        // Keyed by the description's API part: the options are built only on a miss.
        LookUpOrCompileMlKernel(*m.device, conv, &m.Desc, kConvolutionBlockBytes, [&](std::string& options) {
            BuildConvolutionKernelOptions(selection, options);
            MlDebugPrint("Build Option String for Conv shader= %s", options);
        });
        break;
    }
    MlDebugPrint("DispatchParams global TG=[%d,%d,%d]", conv.threadGroupsX, conv.threadGroupsY, conv.threadGroupsZ);
    MlDebugPrint("CompileOutput Shader Hash=%X", conv.SourceHashLow());
}

void BuildMaskKernel(ConvolutionMetaCommand& m, const ConvolutionKernelSelection& selection)
{
    MaskKernelSlot& mask = m.MaskKernel;
    mask.options.clear();
    SetMaskKernelSource(mask, m.Desc, mask.options);
    LookUpOrCompileMlKernel(*m.device, mask, mask.options);
    if (const KelpConvolutionParams* p = KelpParamsOf(selection)) {
        std::uint32_t fields[6];
        GetConvolutionBufferOffsets(*p, fields);
        mask.MaskSize = fields[0];
        mask.MaskXStart = fields[1];
        mask.MaskXEnd = fields[2];
        mask.MaskYStart = fields[3];
        mask.MaskYEnd = fields[4];
        mask.MaskOutputOffset = fields[5];
        FillMaskKernelDispatch(mask);
    }
}

void BuildWeightReorder(ConvolutionMetaCommand& m, const ConvolutionKernelSelection& selection)
{
    ConvolutionDesc& d = m.Desc;
    const ConvolutionKernelRecord& conv = m.ConvKernel;
    const std::uint32_t kind = conv.reorderKind;
    if (kind == ReorderKind::Kelp1x1) {
        CreateKelpWeightReorderKernel(*m.device, selection, m.ReorderKernel, kind);
        const std::uint64_t bytes = GetTensorPhysicalSize(d.FilterDesc) * GetTensorDataTypeSize(d.FilterDesc.DataType);
        m.ReorderedFilterSize = (bytes + 63) / 64 * 64;
        return;
    }
    if (kind < ReorderKind::OsIyxOsv16 || kind > ReorderKind::Winograd6x3) {
        return;   // none, or no reorder kernel
    }
    const std::uint32_t offset = GetConvolutionPersistentSize(d, kind, conv.inputTransformKind);
    ReorderedFilterLayout layout;
    DescribeReorderedFilterLayout(layout, d.FilterDesc, d.FilterDesc.DataType, kind, offset, d.Fp32Weights);
    m.ReorderedFilterSize = GetReorderedFilterSize(layout, d.FilterDesc, kind, d.FilterDesc.DataType);
    CreateWeightReorderKernel(*m.device, d, layout, m.ReorderKernel);
}

void BuildCopyKernel(ConvolutionMetaCommand& m)
{
    ConvolutionDesc& d = m.Desc;
    std::string options;
    // Typed by the filter, which every description has; validation gives a present bias its type.
    SetCopyKernelSource(d.FilterDesc, m.CopyKernel, options);
    if (BiasManaged(d) && d.MaskRequired != 0) {
        // The bias copy lands behind the mask area.
        if (const std::uint64_t size = GetTensorDataTypeSize(d.BiasDesc.DataType); size != 0) {
            d.BiasCopyOffset = static_cast<std::uint32_t>(GetConvolutionAuxBufferSize(d) / size);
        }
        m.CopyKernel.extraWords[2] = d.BiasCopyOffset;
    }
    LookUpOrCompileMlKernel(*m.device, m.CopyKernel, options);
}

}  // namespace

bool ConvolutionNeedsCopyKernel(const ConvolutionMetaCommand& m)
{
    return (m.ConvKernel.reorderKind == ReorderKind::None && m.Desc.FilterDesc.Flags != 0) || BiasManaged(m.Desc);
}

void BuildConvolutionMetaCommandKernels(ConvolutionMetaCommand& m)
{
    ConvolutionKernelSelection selection;
    if (CreateConvolutionKernels(m.Desc, m.ConvKernel, selection, m.device->GetAdapter()) == 0) {
        DestroyConvolutionKernelSelection(selection);
        MlDebugPrint("Invalid Parameter");
        Throw(DXGI_ERROR_UNSUPPORTED);
    }
    BuildConvolutionKernelsOfSelection(m, selection);
}

void BuildConvolutionKernelsOfSelection(ConvolutionMetaCommand& m, ConvolutionKernelSelection& selection)
{
    const SelectionRelease release{selection};
    ConvolutionDesc& d = m.Desc;
    ConvolutionKernelRecord& conv = m.ConvKernel;
    BuildConvolutionKernel(m, selection);
    if (d.MaskRequired != 0) {
        BuildMaskKernel(m, selection);
    }
    if (d.WinogradParamsRequired != 0) {
        std::string options;
        SetWinogradParamsKernelSource(d, m.WinogradParamsKernel, d.WinogradParamsOffset, options);
        LookUpOrCompileMlKernel(*m.device, m.WinogradParamsKernel, options);
    }
    if (conv.inputTransformKind == 2) {
        CreatePaddingKernel(*m.device, d, m.PaddingKernel);
    } else if (conv.inputTransformKind == 1) {
        CreateExpand2ColKernel(*m.device, d, m.Expand2ColKernel);
        m.Expand2ColBufferSize = GetExpand2ColBufferSize(d);
    }
    BuildWeightReorder(m, selection);
    if (ConvolutionNeedsCopyKernel(m)) {
        BuildCopyKernel(m);
    }
    // Execution transforms the input, or reorders a filter that arrives only then, before the kernel.
    if (conv.inputTransformKind != 0 || (conv.reorderKind != ReorderKind::None && d.FilterDesc.Flags == 0)) {
        conv.preprocessAtExecute = 1;
    }
}

}  // namespace VANTO
