// Kernel ids, the ML kernels' cache key, and the sequence every kernel creator runs: look the record's
// kernel up in the runtime's shader cache, and on a miss compile it and store it.
#pragma once

#include "mlss/MlKernelRecord.h"

#include <cstdint>
#include <string>

namespace VANTO {

class Device;

// The next id of the process-wide counter: 1 first, then consecutive ones, from any thread.
std::uint64_t AllocateKernelId();

// The entry's 8-byte key (its request's primary key): CityHash64 over the u32 words sourceHashLow,
// sourceHashHigh, sourceLength, productFamily, then the key data as words, its last word completed
// with zero bytes.
void ComputeKernelCacheKey(CompiledProgramRecord& entry);

// Fills the entry's key block for this device and computes its key.
void FillKernelCacheKey(const Device& device, CompiledProgramRecord& entry, std::uint32_t sourceHashLow,
                        std::uint32_t sourceHashHigh, std::uint32_t sourceLength, const void* keyData,
                        std::uint32_t keyDataLength);

// The steps every ML cache entry's look-up takes: kind 3, request state 1, the other key form off; when
// the cache is on, the key filled and computed and the entry looked up. True when found with
// something built; an entry found with nothing built is a miss, its parts freed. The restored parts
// belong to the entry.
bool LookUpKernelCacheEntry(Device& device, CompiledProgramRecord& entry, std::uint32_t sourceHashLow,
                            std::uint32_t sourceHashHigh, std::uint32_t sourceLength, const void* keyData,
                            std::uint32_t keyDataLength);
// And of its store: request state 2; when the cache is on, the kernel and its layout copied in, the key
// filled and computed and the entry stored.
void StoreKernelCacheEntry(Device& device, CompiledProgramRecord& entry, const FrontEndKernelRecord& kernel,
                           const KernelArgumentLayout& layout, std::uint32_t sourceHashLow,
                           std::uint32_t sourceHashHigh, std::uint32_t sourceLength, const void* keyData,
                           std::uint32_t keyDataLength);
// A found entry's kernel and layout; the front end's patch tokens do not travel with a stored kernel.
void RestoreKernelFromEntry(const CompiledProgramRecord& entry, FrontEndKernelRecord& kernel,
                            KernelArgumentLayout& layout);

// 1 when the cache held the kernel with something built: the record takes its kernel and layout and a
// new kernel id. 0 otherwise, and always while the cache is off (the key is then left as it was).
std::uint32_t LookupMlKernelInCache(Device& device, std::uint32_t sourceHashLow, std::uint32_t sourceHashHigh,
                                    std::uint32_t sourceLength, const void* keyData, std::uint32_t keyDataLength,
                                    MlKernelRecord& record);

// Compiles the record's kernel. An OpenCL C text (source kind 0) gets a new kernel id and is stored
// under the key of the look-up before it (the same key data); a compile that builds nothing throws
// DXGI_ERROR_UNSUPPORTED and stores nothing. Source kinds 2 and 5 build through
// CompileKernelFromOptions; any other kind throws DXGI_ERROR_UNSUPPORTED.
void CompileAndCacheMlKernel(Device& device, std::uint32_t sourceHashLow, std::uint32_t sourceHashHigh,
                             const void* source, std::uint32_t sourceLength, std::uint32_t sourceKind,
                             const std::string& options, const void* keyData, std::uint32_t keyDataLength,
                             MlKernelRecord& record);

// The look-up every kernel set-up makes, and on a miss the compile of the record's source (of its
// source kind) under the same key data, with the options the callback builds only then. True when it
// was compiled.
template <typename BuildOptions>
bool LookUpOrCompileMlKernel(Device& device, MlKernelRecord& record, const void* keyData, std::uint32_t keyDataLength,
                             BuildOptions&& buildOptions)
{
    if (LookupMlKernelInCache(device, record.SourceHashLow(), record.SourceHashHigh(), record.sourceLength, keyData,
                              keyDataLength, record) != 0) {
        return false;
    }
    std::string options;
    buildOptions(options);
    CompileAndCacheMlKernel(device, record.SourceHashLow(), record.SourceHashHigh(), record.source,
                            record.sourceLength, record.sourceKind, options, keyData, keyDataLength, record);
    return true;
}

// The same for a kernel keyed by its option string.
inline bool LookUpOrCompileMlKernel(Device& device, MlKernelRecord& record, const std::string& options)
{
    return LookUpOrCompileMlKernel(device, record, options.data(), static_cast<std::uint32_t>(options.size()),
                                   [&](std::string& built) { built = options; });
}

// Builds a precompiled binary (options with a non-zero "-DCL_BIN=": " -clbin " appended) or a Kelp text
// (the Kelp options appended), through the build state's own cache entry; then places the work sizes
// of the "-DLWS_SIZE_?=" and "-DGWS_SIZE_?=" options from the kernel's patch tokens and lays its
// arguments out afresh: one word each from 24 (from 0 with inline data), the block rounded up to 32
// bytes (64). A build with nothing built throws DXGI_ERROR_UNSUPPORTED; an option value that is no
// 32-bit number, E_INVALIDARG.
void CompileKernelFromOptions(Device& device, KernelBuildState& buildState, const void* source,
                              std::uint32_t sourceLength, KernelArgumentLayout& layout, FrontEndKernelRecord& kernel,
                              std::string options);

}  // namespace VANTO
