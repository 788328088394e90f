// The entry operations of the kernel selection library: a context and its options, the selector lists
// built from the kernel registry, shader selection for a convolution or a GEMM, support queries,
// kernel names, and the release that the adapter's teardown calls.
#pragma once

#include "metacommands/CreateDescriptions.h"
#include "metacommands/SupportQueryLayouts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VANTO {
class Adapter;
}

namespace MLSS {

struct MlssContext;
struct MlssShaderHandle;

MlssContext* CreateMlssContext(const VANTO::Adapter* adapter);
// The value when the name is one of the nine options (exact bytes), else 0 and nothing changes.
std::uint32_t SetMlssOption(MlssContext& context, const std::string& name, std::uint32_t value);
void SetMlssGemmbasedConvolution(MlssContext& context, std::uint32_t value);
// "convolution" or "gemm": remembers the name and the id of the registry entry that carries it.
void SelectMlssKernelByName(MlssContext& context, const std::string& operation, const std::string& name);
// Builds the registry when it is empty, then appends every selector the context admits.
void BuildMlssSelectorRegistries(MlssContext& context);
void ListMlssKernelNames(const std::string& operation, std::vector<std::string>& names);

// A handle holding the first accepting selector's shader (null when its allocation failed), or null.
MlssShaderHandle* SelectConvolutionShader(const MlssContext& context, const VANTO::ConvolutionDesc& desc);
MlssShaderHandle* SelectGemmShader(const MlssContext& context, const VANTO::GemmDesc& desc);

void QueryMlssConvolutionSupport(const MlssContext& context, const VANTO::ConvolutionQueryInput& query,
                                 VANTO::ConvolutionQueryAnswer& answer);
void QueryMlssGemmSupport(const MlssContext& context, const VANTO::GemmQueryInput& query,
                          VANTO::GemmQueryAnswer& answer);

void GetMlssShaderBufferSizes(MlssShaderHandle& handle, const VANTO::ConvolutionDesc& desc,
                              std::uint64_t& persistentSize, std::uint64_t& temporarySize);
void GetMlssShaderBufferSizes(MlssShaderHandle& handle, const VANTO::GemmDesc& desc, std::uint64_t& persistentSize,
                              std::uint64_t& temporarySize);

// Frees the handle object only: the shader it holds is the caller's.
void FreeMlssShaderHandle(const MlssContext* context, MlssShaderHandle* handle);
// Empties the four selector lists, then frees the context (may be null). The registry stays.
void ReleaseMlssKernelLists(MlssContext* context);

}  // namespace MLSS
