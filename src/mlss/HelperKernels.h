// The small kernels that prepare data for the convolution and GEMM kernels. The copy kernel moves a
// tensor's elements within or between buffers: a filter or bias into the persistent resource, or a
// managed GEMM operand.
#pragma once

#include "metacommands/TensorDesc.h"
#include "mlss/MlKernelRecord.h"

#include <cstdint>
#include <string>

namespace VANTO {

// The copy kernel over the tensor's element span: its source (text, or with variantFlag the binary of
// the tensor's type), thread groups of 16 elements, the scalars Size, input_offset 0, output_offset 0,
// and the element types appended to options. Always 1.
std::uint32_t SetCopyKernelSource(const TensorDesc& tensor, MlKernelRecord& record, std::string& options);

}  // namespace VANTO
