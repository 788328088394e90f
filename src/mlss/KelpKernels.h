// Kelp kernels, and what the compute-kernel compilation takes from the ML kernel library: the Kelp
// options of the platform, the compile through the OpenCL front end with its own shader-cache entry,
// and the patcher that places a kernel's work sizes from its patch tokens.
#pragma once

#include "pipeline/CompiledKernelInfo.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace VANTO {

class Device;
struct CompiledProgramRecord;
struct KernelProgramInfo;

// What a Kelp cache entry carries beside the kernel (zero for the driver's own builds).
struct KelpCacheExtra {
    std::uint64_t value = 0;
    std::uint32_t word = 0;
};

inline constexpr std::string_view kKelpIncludeOptions = " -kelpc -I . -I .\\include\\kelp ";
// What a precompiled kernel's build adds to its options.
inline constexpr std::string_view kPrecompiledOption = " -clbin ";

// Appends the include part and the processor option of the product code. A code the compiler has no
// target for gets none (the diagnostic hook is told, and the compile goes on).
void BuildKelpOptions(std::uint32_t productCode, std::string& options);

// Looks a Kelp build up under its cache entry, keyed by the source's hash and length and the whole
// option string. 1 with the kernel, its layout and the entry's extra values restored (no kernel id is
// given), 0 on a miss, when the cache is off, or for an entry with nothing built.
std::uint32_t LookupKelpKernelInCache(Device& device, CompiledProgramRecord& cacheEntry, std::uint32_t sourceHashLow,
                                      std::uint32_t sourceHashHigh, std::uint32_t sourceLength,
                                      std::string_view options, KernelArgumentLayout& layout,
                                      FrontEndKernelRecord& kernel, KelpCacheExtra& extra);

// Compiles a Kelp, OpenCL C or precompiled kernel through the adapter's OpenCL front end into the
// caller's records. With a cache entry the kernel is looked up first and, on a miss, stored after the
// compile (also one that built nothing: look-ups count it as a miss). Without one it is only compiled;
// the compute pipeline's kernels have no owner for buffers a look-up would restore.
void CompileKelpKernel(Device& device, CompiledProgramRecord* cacheEntry, const void* source,
                       std::uint32_t sourceSize, std::string_view options, FrontEndKernelRecord& kernel,
                       KernelArgumentLayout& layout);

// Walks the kernel's patch tokens: data parameters (17) of types 2 (local size), 3 (global size), 4
// (group count) and 28 (enqueued local size) take the next size of their kind into the build state's
// pairs (a 0 becomes 1; at most three each), a thread-payload token (22) sets or clears the
// inline-data flag, and stateless (30) and stateful (43) buffers decide the source kind.
void PatchKernelWorkSizeParameters(const FrontEndKernelRecord& kernel, const std::uint32_t (&globalSizes)[3],
                                   const std::uint32_t (&localSizes)[3], KernelProgramInfo& buildState);

}  // namespace VANTO
