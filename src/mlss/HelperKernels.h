// The small kernels that prepare data for the convolution and GEMM kernels: the copy kernel moves a
// tensor's elements within or between buffers (a filter or bias into the persistent resource, or a
// managed GEMM operand); the mask, the Winograd parameter block, the padded or column-expanded input
// and the reordered filter are made for a convolution. Each set-up fills a kernel record: its source
// (an embedded text, or with variantFlag set a precompiled binary where one exists), scalar
// arguments, thread groups and option string; those that own their look-up also look the kernel up in
// the runtime's shader cache and compile it on a miss.
#pragma once

#include "metacommands/CreateDescriptions.h"
#include "metacommands/MetaCommand.h"
#include "metacommands/TensorDesc.h"
#include "ml/ReorderedFilterLayout.h"
#include "mlss/ConvolutionSelection.h"
#include "mlss/MlKernelRecord.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace VANTO {

class Device;

// The copy kernel over the tensor's element span: thread groups of 16 elements, the scalars Size,
// input_offset 0, output_offset 0, and the element types appended to options. Always 1.
std::uint32_t SetCopyKernelSource(const TensorDesc& tensor, MlKernelRecord& record, std::string& options);

// The mask kernel's source and its six mask fields; options becomes "-DMASK_TYPE=..." (no leading
// blank) unless a binary is taken. Then FillMaskKernelDispatch. Always 1.
std::uint32_t SetMaskKernelSource(MaskKernelSlot& record, const ConvolutionDesc& desc, std::string& options);
// The scalar arguments (the six mask fields in order) and thread groups of 16 mask elements.
void FillMaskKernelDispatch(MaskKernelSlot& record);

// The Winograd parameter kernel writing its block at element paramsOffset. Always 1.
std::uint32_t SetWinogradParamsKernelSource(const ConvolutionDesc& desc, MlKernelRecord& record,
                                            std::uint32_t paramsOffset, std::string& options);

// The input transforms, each looked up and compiled: the padded copy (keyed by its option string) and
// the column expansion (keyed by its sub-group size and element type).
void CreatePaddingKernel(Device& device, const ConvolutionDesc& desc, MlKernelRecord& record);
void CreateExpand2ColKernel(Device& device, const ConvolutionDesc& desc, MlKernelRecord& record);

// The filter reorder into layout (kinds 1 to 11), looked up and compiled: the generic reorder (kinds 1
// to 9, keyed by the layout's 96 bytes) or the Winograd filter transform (10 and 11, keyed by its
// option string). Other kinds throw DXGI_ERROR_UNSUPPORTED.
void CreateWeightReorderKernel(Device& device, const ConvolutionDesc& desc, const ReorderedFilterLayout& layout,
                               MlKernelRecord& record);

// 0 unless reorderKind is 13; otherwise builds, looks up and compiles the reorder into the Kelp 1x1
// layout the kind-11 selection's object describes, and returns 1.
std::uint32_t CreateKelpWeightReorderKernel(Device& device, const ConvolutionKernelSelection& selection,
                                            MlKernelRecord& record, std::uint32_t reorderKind);

// A value's text as a string stream writes it.
template <typename T>
std::string FormatOptionValue(const T& value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// Appends " -D<name>=<value> ": the prefix, the name, "=", the value's text and one blank.
template <typename T>
void AppendDefineOption(std::string& options, const char* name, const T& value)
{
    options += " -D";
    options += name;
    options += '=';
    options += FormatOptionValue(value);
    options += ' ';
}

}  // namespace VANTO
