#include "mlss/HelperKernels.h"

#include "kernels/MlTexts.h"
#include "kernels/Placeholders.h"
#include "metacommands/MetaCommandValidation.h"
#include "mlss/EmbeddedSource.h"

namespace VANTO {

std::uint32_t SetCopyKernelSource(const TensorDesc& tensor, MlKernelRecord& record, std::string& options)
{
    const bool half = tensor.DataType != MlDataType::Float32;
    // The text sets the hash its binaries share.
    SetEmbeddedSource<kernels::ml_text::Copy>(record);
    if (record.variantFlag != 0 && (tensor.DataType == MlDataType::Float32 || tensor.DataType == MlDataType::Float16)) {
        const kernels::PlaceholderBlob& binary = half ? kernels::MlCopy2Device11 : kernels::MlCopy1Device11;
        record.source = binary.data;
        record.sourceLength = binary.size;
        options += " -clbin";
    } else {
        const char* type = half ? "half" : "float";
        options += std::string(" -DINPUT0_TYPE=") + type + " -DOUTPUT_TYPE=" + type;
    }
    const std::uint64_t span = GetTensorElementSpan(tensor);
    record.threadGroupsX = static_cast<std::uint32_t>((span + 15) / 16);
    record.threadGroupsY = 1;
    record.threadGroupsZ = 1;
    record.extraWords = {static_cast<std::uint32_t>(span), 0, 0};
    return 1;
}

}  // namespace VANTO
