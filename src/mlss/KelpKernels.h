// What the compute-kernel compilation takes from the ML kernel library: the Kelp options of the
// platform, the Kelp-aware compile through the OpenCL front end, and the patcher that places a
// kernel's work sizes from its patch tokens.
#pragma once

#include "pipeline/CompiledKernelInfo.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace VANTO {

class Device;
struct KernelProgramInfo;

inline constexpr std::string_view kKelpIncludeOptions = " -kelpc -I . -I .\\include\\kelp ";

// Appends the include part and the processor option of the product code. A code the compiler has no
// target for gets none.
void BuildKelpOptions(std::uint32_t productCode, std::string& options);

// Compiles a Kelp, OpenCL C or precompiled kernel through the adapter's OpenCL front end into the
// caller's records, which it zeroes first. The look-up in the shader cache, with the cache entry of
// the library's build state, is the library's to add in front.
void CompileKelpKernel(Device& device, const void* source, std::uint32_t sourceSize, std::string_view options,
                       FrontEndKernelRecord& kernel, KernelArgumentLayout& layout);

// Walks the kernel's patch tokens: data parameters (17) of types 2 (local size), 3 (global size), 4
// (group count) and 28 (enqueued local size) take the next size of their kind into the build state's
// pairs (a 0 becomes 1; at most three each), a thread-payload token (22) sets or clears the
// inline-data flag, and stateless (30) and stateful (43) buffers decide the source kind.
void PatchKernelWorkSizeParameters(const FrontEndKernelRecord& kernel, const std::uint32_t (&globalSizes)[3],
                                   const std::uint32_t (&localSizes)[3], KernelProgramInfo& buildState);

}  // namespace VANTO
