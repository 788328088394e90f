/*
 * Turns a pooling description into a dispatch, a parameter block and finally a compiler option
 * string. CreatePoolingKernel runs PreparePoolingKernel to fill the record and the parameters,
 * then marks the output as ready. BuildPoolingKernelOptions works from that output alone, without
 * the description, so whatever the options need must be stored in the parameters first. The
 * work-group width chosen for the dispatch is also compiled in as LWG_WIDTH, so the two must
 * change together.
 */
#include "mlss/PoolingKernel.h"

#include "metacommands/ActivationDesc.h"
#include "metacommands/MetaCommandValidation.h"
#include "mlss/EmbeddedSource.h"
#include "mlss/KernelOptions.h"

#include <algorithm>

namespace VANTO {

namespace {

constexpr std::uint32_t kMaxWorkGroupWidth = 32;

std::uint32_t Word(std::uint64_t value) { return static_cast<std::uint32_t>(value); }

// A stride of 0 counts as dividing, which also keeps the remainder from dividing by zero.
bool Divides(std::uint64_t stride, std::uint64_t length) { return stride == 0 || length % stride == 0; }

// The pooling function's options; an unknown function adds none.
const char* FunctionOptions(std::uint32_t function)
{
    // Each known function defines all four macros, with exactly one of them set to 1.
    switch (function) {
    case 0:
        return " -DMAX_POOLING=0 -DMAX_WITH_ARGMAX_POOLING=0 -DAVG_POOLING=1 -DL2_POOLING=0";
    case 1:
        return " -DMAX_POOLING=0 -DMAX_WITH_ARGMAX_POOLING=0 -DAVG_POOLING=0 -DL2_POOLING=1";
    case 2:
        return " -DMAX_POOLING=1 -DMAX_WITH_ARGMAX_POOLING=0 -DAVG_POOLING=0 -DL2_POOLING=0";
    default:
        return "";
    }
}

}  // namespace

std::uint32_t PoolingNeedsBoundaryCheck(const PoolingDesc& desc)
{
    const PoolingAttributes& a = desc.Attributes;
    const std::uint64_t inW = desc.InputDesc.Size[3];
    const std::uint64_t inH = desc.InputDesc.Size[2];
    // The size comparisons come before the subtractions because the extents are unsigned and would
    // wrap for a window larger than the input. Width 8 with window 2 and stride 2 leaves 6, which
    // divides evenly; width 7 leaves 5, so the check is needed.
    const bool inside = a.StartPadding[0] == 0 && a.StartPadding[1] == 0 && a.EndPadding[0] == 0 &&
                        a.EndPadding[1] == 0 && inW >= a.WindowSize[1] && inH >= a.WindowSize[0] &&
                        Divides(a.Stride[1], inW - a.WindowSize[1]) && Divides(a.Stride[0], inH - a.WindowSize[0]);
    return inside ? 0 : 1;
}

std::uint32_t PreparePoolingKernel(const PoolingDesc& desc, MlKernelRecord& record, PoolingKernelParams& p)
{
    const TensorDesc& in = desc.InputDesc;
    const TensorDesc& out = desc.OutputDesc;
    const PoolingAttributes& a = desc.Attributes;
    const std::uint64_t layout = in.GetLayout();
    // Batch and feature are multiplied in 64 bits, then cut to one word.
    const std::uint32_t planes = Word(out.Size[0] * out.Size[1]);
    const std::uint32_t width = Word(out.Size[3]);
    const std::uint32_t height = Word(out.Size[2]);
    std::uint32_t lwg = kMaxWorkGroupWidth;
    if (layout == TensorLayout::NCHW || layout == TensorLayout::NHWC) {
        // Rounds up so a partial group still covers the row's end: width 100 gives 4 groups of 32.
        record.threadGroupsX = (width + kMaxWorkGroupWidth - 1) / kMaxWorkGroupWidth;
        record.threadGroupsY = height;
        record.threadGroupsZ = planes;
    } else {
        // The widest group of at most 32 that divides the planes.
        lwg = std::clamp(planes, 1u, kMaxWorkGroupWidth);
        // Ends at 1 at the latest. 48 planes settle on 24 and dispatch 2 groups, 37 planes fall to
        // 1 and dispatch 37, and 0 planes give width 1 with no groups.
        while (planes % lwg != 0) {
            --lwg;
        }
        record.threadGroupsX = planes / lwg;
        record.threadGroupsY = width;
        record.threadGroupsZ = height;
    }
    // Clears the whole block first; the two buffer offsets and the activation's two values are not
    // assigned below and stay 0.
    p = {};
    p.lwgWidth = lwg;
    p.lwgHeight = 1;
    p.lwgDepth = 1;
    p.fp16 = in.DataType == MlDataType::Float16 ? 1 : 0;
    // With this value the options builder writes no activation text.
    p.activation = ActivationFunction::NoActivation;
    p.inputSizeX = Word(in.Size[3]);
    p.inputSizeY = Word(in.Size[2]);
    // Pitches are stored innermost first, the reverse of the tensor's stride order.
    p.inputPitch[0] = Word(in.Stride[3]);
    p.inputPitch[1] = Word(in.Stride[2]);
    p.inputPitch[2] = Word(in.Stride[1]);
    p.inputPitch[3] = Word(in.Stride[0]);
    p.inputFeatureNum = Word(in.Size[1]);
    p.strideX = Word(a.Stride[1]);
    p.strideY = Word(a.Stride[0]);
    p.poolSizeX = Word(a.WindowSize[1]);
    p.poolSizeY = Word(a.WindowSize[0]);
    // Only the start padding is stored; the end padding matters solely through checkBoundary.
    p.paddingX = Word(a.StartPadding[1]);
    p.paddingY = Word(a.StartPadding[0]);
    p.outputSizeX = width;
    p.outputSizeY = height;
    p.outputPitch[0] = Word(out.Stride[3]);
    p.outputPitch[1] = Word(out.Stride[2]);
    p.outputPitch[2] = Word(out.Stride[1]);
    p.outputPitch[3] = Word(out.Stride[0]);
    p.outputFeatureNum = Word(out.Size[1]);
    p.outputBatchNum = Word(out.Size[0]);
    p.function = Word(a.Function);
    p.checkBoundary = PoolingNeedsBoundaryCheck(desc);
    p.layout = Word(layout);
    SetEmbeddedSource<kernels::ml_text::Pooling>(record);
    return 1;
}

std::uint32_t CreatePoolingKernel(const PoolingDesc& desc, MlKernelRecord& record, PoolingCreatorOutput& output,
                                  const Adapter&)
{
    // The callback fills the local record it is given but writes the parameters straight into the
    // output.
    CreateKernelRecord(record, [&](MlKernelRecord& local) { PreparePoolingKernel(desc, local, output.params); });
    // Set only after the parameters are filled, since BuildPoolingKernelOptions relies on 1
    // meaning they are complete.
    output.status = 1;
    return 1;
}

void BuildPoolingKernelOptions(const PoolingCreatorOutput& output, std::string& options)
{
    // Without a completed creation the caller's string is left as it was; otherwise the last step
    // replaces its contents.
    if (output.status != 1) {
        return;
    }
    const PoolingKernelParams& p = output.params;
    const bool half = p.fp16 != 0;
    MLSS::OptionStream s;
    s.Define("LWG_WIDTH", p.lwgWidth).Define("LWG_HEIGHT", p.lwgHeight).Define("LWG_DEPTH", p.lwgDepth);
    DefineUnitType(s, p.fp16);
    if (p.activation != ActivationFunction::NoActivation) {
        s.Text(" -D").Text(GetActivationFunctionName(p.activation)).Define("NL_M", p.nlM).Define("NL_N", p.nlN);
    }
    s.Define("INPUT0_SIZE_X", p.inputSizeX)
        .Define("INPUT0_SIZE_Y", p.inputSizeY)
        .Define("INPUT0_OFFSET", p.inputOffset)
        .Define("INPUT0_X_PITCH", p.inputPitch[0])
        .Define("INPUT0_Y_PITCH", p.inputPitch[1])
        .Define("INPUT0_FEATURE_PITCH", p.inputPitch[2])
        .Define("INPUT0_BATCH_PITCH", p.inputPitch[3])
        .Define("INPUT0_FEATURE_NUM", p.inputFeatureNum)
        .Define("STRIDE_SIZE_X", p.strideX)
        .Define("STRIDE_SIZE_Y", p.strideY)
        .Define("POOL_SIZE_X", p.poolSizeX)
        .Define("POOL_SIZE_Y", p.poolSizeY)
        .Define("PADDING_SIZE_X", p.paddingX)
        .Define("PADDING_SIZE_Y", p.paddingY)
        .Define("OUTPUT_SIZE_X", p.outputSizeX)
        .Define("OUTPUT_SIZE_Y", p.outputSizeY)
        .Define("OUTPUT_OFFSET", p.outputOffset)
        .Define("OUTPUT_X_PITCH", p.outputPitch[0])
        .Define("OUTPUT_Y_PITCH", p.outputPitch[1])
        .Define("OUTPUT_FEATURE_PITCH", p.outputPitch[2])
        .Define("OUTPUT_BATCH_PITCH", p.outputPitch[3])
        .Define("OUTPUT_FEATURE_NUM", p.outputFeatureNum)
        .Define("OUTPUT_BATCH_NUM", p.outputBatchNum)
        .Text(FunctionOptions(p.function));
    DefineOutputLayout(s, p.layout);
    // The macro is defined without a value and is left out entirely when no window can leave the
    // input.
    if (p.checkBoundary != 0) {
        s.Text(" -DCHECK_BOUNDRY");
    }
    s.Text(" -DDYNAMIC_KERNEL_DIVIDER");
    // Inputs, outputs, filter and bias share one precision, taken from the input's data type.
    for (const char* type : {"UNIT_TYPE", "INPUT0_TYPE", "OUTPUT_TYPE", "FILTER_TYPE", "BIAS_TYPE"}) {
        DefineType(s, type, half);
    }
    options = s.Str();
}

}  // namespace VANTO
