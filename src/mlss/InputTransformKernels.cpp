// The convolution's input transforms: the padded copy of the input and its expansion into the column
// matrix of a GEMM.
#include "kernels/MlTexts.h"
#include "metacommands/MetaCommandValidation.h"
#include "mlss/EmbeddedSource.h"
#include "mlss/HelperKernelSources.h"
#include "mlss/HelperKernels.h"
#include "mlss/MlKernelCache.h"

#include <cstdint>

namespace VANTO {

using namespace helper_kernels;

namespace {

constexpr std::uint32_t kExpand2ColSubGroupSize = 16;

std::uint32_t Low(std::uint64_t value) { return static_cast<std::uint32_t>(value); }

}  // namespace

void CreatePaddingKernel(Device& device, const ConvolutionDesc& desc, MlKernelRecord& record)
{
    std::string options;
    SetEmbeddedSource<kernels::ml_text::Padding>(record);
    const std::uint64_t inputType = desc.InputDesc.DataType;
    // A binary needs both the variant flag and an input type that has one; otherwise the embedded
    // text set above stays the source.
    const bool binary = record.variantFlag != 0 && HasBinaryFor(inputType);
    if (binary) {
        TakeBinary(record,
                   inputType == MlDataType::Float16 ? kernels::MlPadding2Device11 : kernels::MlPadding1Device11,
                   options);
    }
    const bool half = desc.Attributes.Precision == MlDataType::Float16;
    const bool byxf = desc.PaddedInputByxf == 1;
    const TensorDesc& in = desc.InputDesc;
    const TensorDesc& padded = desc.PaddedInputDesc;
    // The padded copy's row, feature, batch and element pitches; a malformed copy with a zero pitch
    // or feature count divides as 1.
    const std::uint64_t r = padded.Stride[2], f = padded.Stride[1], b = padded.Stride[0], x = padded.Stride[3];
    // In the BYXF layout a row holds width times features elements, in BFYX just the width. A
    // tightly packed copy 10 wide and 8 high with 3 features has r = 30 and b = 240 in BYXF,
    // giving 30 / 3 = 10 and 240 / 30 = 8; in BFYX it has r = 10 and f = 80, giving 10 and 80 / 10
    // = 8.
    const std::uint64_t width = byxf ? r / Divisor(padded.Size[1]) : r;
    const std::uint64_t height = byxf ? b / Divisor(r) : f / Divisor(r);
    // Rounded up so that a last partial group is still dispatched: 100 elements give 7 groups.
    SetThreadGroups(record, (GetTensorPhysicalSize(padded) + 15) / 16, 1, 1);
    const std::uint64_t* start = desc.Attributes.StartPadding;
    // Sizes, pitches and start padding run from x outwards here, so start[1], the horizontal
    // padding, comes before start[0]; CreateExpand2ColKernel passes its pairs the other way round.
    record.extraWords = {0,
                         Low(in.Size[3]),
                         Low(in.Size[2]),
                         Low(in.Stride[3]),
                         Low(in.Stride[2]),
                         Low(in.Stride[1]),
                         Low(in.Stride[0]),
                         0,
                         Low(width),
                         Low(height),
                         Low(x),
                         Low(r),
                         Low(f),
                         Low(start[1]),
                         Low(start[0]),
                         Low(in.Size[1]),
                         Low(in.Size[0]),
                         Low(b),
                         byxf ? 1u : 0u};
    // The text needs its element types as macros, and they must be in place before the look-up,
    // whose key is this string.
    if (!binary) {
        options += half ? " -DINPUT0_TYPE=half -DOUTPUT_TYPE=half" : " -DINPUT0_TYPE=float -DOUTPUT_TYPE=float";
    }
    LookUpOrCompileMlKernel(device, record, options);
}

void CreateExpand2ColKernel(Device& device, const ConvolutionDesc& desc, MlKernelRecord& record)
{
    SetEmbeddedSource<kernels::ml_text::Expand2Col>(record);
    const std::uint32_t half = desc.InputDesc.DataType == MlDataType::Float16 ? 1 : 0;
    const TensorDesc& in = desc.InputDesc;
    const TensorDesc& out = desc.OutputDesc;
    const ConvolutionAttributes& a = desc.Attributes;
    record.extraWords = {Low(in.Size[1]),
                         Low(in.Size[2]),
                         Low(in.Size[3]),
                         Low(desc.FilterDesc.Size[2]),
                         Low(desc.FilterDesc.Size[3]),
                         Low(a.StartPadding[0]),
                         Low(a.StartPadding[1]),
                         Low(a.Stride[0]),
                         Low(a.Stride[1]),
                         Low(a.Dilation[0]),
                         Low(a.Dilation[1]),
                         Low(out.Size[1]),
                         Low(out.Size[2]),
                         Low(out.Size[3]),
                         0,
                         0};
    // One work item for each output position and input channel: an 8 x 8 output with 3 input
    // channels gives 192 items, or 12 groups of 16.
    const std::uint32_t items = Low(out.Size[3]) * Low(out.Size[2]) * Low(in.Size[1]);
    SetThreadGroups(record, (items + 15) / 16, 1, 1);
    // The key holds what the options say: the sub-group size and the element type.
    const std::uint32_t key[2] = {kExpand2ColSubGroupSize, half};
    // Sizes, strides and padding travel as scalars and stay out of the key, so one build serves
    // different shapes. A define added to these options must be added to key too, or differing
    // builds would share an entry.
    LookUpOrCompileMlKernel(device, record, key, sizeof key, [&](std::string& options) {
        options = " -DSUB_GROUP_SIZE=" + FormatOptionValue(kExpand2ColSubGroupSize) +
                  (half != 0 ? " -DUNIT_TYPE=half" : " -DUNIT_TYPE=float");
    });
}

}  // namespace VANTO
