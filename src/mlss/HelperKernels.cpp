#include "mlss/HelperKernels.h"

#include "kernels/MlTexts.h"
#include "metacommands/ActivationDesc.h"
#include "metacommands/MetaCommandValidation.h"
#include "mlss/EmbeddedSource.h"
#include "mlss/HelperKernelSources.h"
#include "mlss/OptionStream.h"

namespace VANTO {

using namespace helper_kernels;

std::uint32_t SetCopyKernelSource(const TensorDesc& tensor, MlKernelRecord& record, std::string& options)
{
    const bool half = tensor.DataType != MlDataType::Float32;
    SetEmbeddedSource<kernels::ml_text::Copy>(record);
    if (record.variantFlag != 0 && HasBinaryFor(tensor.DataType)) {
        TakeBinary(record, half ? kernels::MlCopy2Device11 : kernels::MlCopy1Device11, options);
    } else {
        const char* type = half ? "half" : "float";
        options += std::string(" -DINPUT0_TYPE=") + type + " -DOUTPUT_TYPE=" + type;
    }
    const std::uint64_t span = GetTensorElementSpan(tensor);
    SetThreadGroups(record, (span + 15) / 16, 1, 1);
    record.extraWords = {static_cast<std::uint32_t>(span), 0, 0};
    return 1;
}

std::uint32_t SetMaskKernelSource(MaskKernelSlot& record, const ConvolutionDesc& desc, std::string& options)
{
    SetEmbeddedSource<kernels::ml_text::VectorMask>(record);
    const std::uint64_t paddedType = desc.PaddedInputDesc.DataType;
    if (record.variantFlag != 0 && HasBinaryFor(paddedType)) {
        TakeBinary(record, paddedType == MlDataType::Float16 ? kernels::MlVectorMask2Device11
                                                             : kernels::MlVectorMask1Device11,
                   options);
    } else {
        options = desc.InputDesc.DataType != MlDataType::Float32 ? "-DMASK_TYPE=ushort" : "-DMASK_TYPE=uint";
    }
    const TensorDesc& in = desc.InputDesc;
    const std::uint64_t* start = desc.Attributes.StartPadding;
    if (desc.PaddingRequired != 0) {
        // The padded width, then the padded height behind it.
        const std::uint64_t r = Divisor(desc.PaddedInputDesc.Stride[2]);
        const std::uint64_t f = desc.PaddedInputDesc.Stride[1];
        record.MaskSize = static_cast<std::uint32_t>(f / r + r);
        record.MaskXStart = static_cast<std::uint32_t>(start[1]);
        record.MaskXEnd = static_cast<std::uint32_t>(in.Size[3] + start[1]);
        record.MaskYStart = static_cast<std::uint32_t>(start[0] + r);
    } else {
        const std::uint64_t a = AlignUp(in.Size[3], 16) + 2;
        record.MaskSize = static_cast<std::uint32_t>(a + ((in.Size[2] + 1) / 2 + 1) * 2);
        record.MaskXStart = 0;
        record.MaskXEnd = static_cast<std::uint32_t>(in.Size[3]);
        record.MaskYStart = static_cast<std::uint32_t>(start[0] + a);
    }
    record.MaskYEnd = static_cast<std::uint32_t>(in.Size[2] + record.MaskYStart);
    record.MaskOutputOffset = 0;
    record.extraWords.resize(6);
    FillMaskKernelDispatch(record);
    return 1;
}

void FillMaskKernelDispatch(MaskKernelSlot& record)
{
    record.extraWords = {record.MaskSize, record.MaskXStart, record.MaskXEnd,
                         record.MaskYStart, record.MaskYEnd, record.MaskOutputOffset};
    SetThreadGroups(record, (std::uint64_t{record.MaskSize} + 15) / 16, 1, 1);
}

std::uint32_t SetWinogradParamsKernelSource(const ConvolutionDesc& desc, MlKernelRecord& record,
                                            std::uint32_t paramsOffset, std::string& options)
{
    SetEmbeddedSource<kernels::ml_text::WinogradParams>(record);
    const std::uint64_t inputType = desc.InputDesc.DataType;
    const bool binary = record.variantFlag != 0 && HasBinaryFor(inputType);
    if (binary) {
        TakeBinary(record, inputType == MlDataType::Float16 ? kernels::MlWinogradParams2Device11
                                                            : kernels::MlWinogradParams1Device11,
                   options);
    }
    SetThreadGroups(record, 1, 1, 1);

    // A group count of 0 (refused by validation) divides as 1.
    const std::uint64_t groups = desc.Attributes.GroupCount;
    const std::uint64_t inputs = desc.InputDesc.Size[1], outputs = desc.OutputDesc.Size[1];
    const std::uint64_t idepth = groups == 1 ? AlignUp(inputs, 4) : inputs / Divisor(groups);
    const std::uint64_t odepth = groups == 1 ? outputs : outputs / Divisor(groups);

    std::uint32_t function = 0;
    float first = 0.0f, second = 0.0f;
    ReadActivationDesc(desc.Attributes.Activation, function, first, second);
    const auto code = static_cast<std::uint32_t>(MapActivationToKernelCode(function));
    const ActivationParams& params = desc.Attributes.Activation.Params;
    std::uint32_t a = 0, b = 0;
    switch (code) {
    case 2:    // PReLU
    case 11:   // ELU
        a = MLSS::FloatWord(params.first);
        break;
    case 4:    // linear
    case 6:    // hard sigmoid
    case 7:    // scaled tanh
        a = MLSS::FloatWord(params.first);
        b = MLSS::FloatWord(params.second);
        break;
    default:
        break;
    }
    record.extraWords = {static_cast<std::uint32_t>(idepth),
                         static_cast<std::uint32_t>(odepth),
                         static_cast<std::uint32_t>(desc.OutputDesc.Size[3]),
                         0,
                         0,
                         static_cast<std::uint32_t>(inputs),
                         0,
                         0,
                         static_cast<std::uint32_t>(desc.OutputDesc.Size[0]),
                         paramsOffset,
                         code,
                         a,
                         b};
    if (!binary) {
        options += inputType != MlDataType::Float32 ? " -DOUTPUT_TYPE=half" : " -DOUTPUT_TYPE=float";
    }
    return 1;
}

}  // namespace VANTO
